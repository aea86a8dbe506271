// LuaBehaviour: binding a class module to a scene object, the forwarded engine callbacks, value
// injection through "_DefineList", the JSON forms of the injection types, and the failures.
#include "lua/LuaBehaviour.h"

#include "LuaComponentFixture.h"
#include "engine/Engine.h"
#include "engine/ObjectJson.h"
#include "engine/Transform.h"
#include "lua/detail/Injection.h"

#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

namespace {

using namespace luatest;
using luabind::LuaTableHandle;
using luabind::LuaValue;

// A module that records every call and sets its instance up from the module table.
constexpr const char* kRecorder = R"lua(
local M = {}
function M.newWith(module, inst)
    Record("newWith:" .. tostring(module == M) .. ":" .. inst.gameObject.name)
    setmetatable(inst, {__index = module})
end
function M.OnEnable(inst) Record("OnEnable") end
function M.Start(inst) Record("Start") end
function M.OnDisable(inst) Record("OnDisable") end
function M.OnDestroy(inst) Record("OnDestroy:" .. tostring(inst.gameObject ~= nil)) end
function M.AnimFrameEvent(inst, text) Record("Anim:" .. text) end
return M)lua";

// Tests bind a module by activating an object that carries a LuaBehaviour, then check three
// things: the calls Lua recorded, the instance table and the engine's log.
class LuaBehaviourTest : public LuaComponentTest {
protected:
    LuaBehaviour* Bound(const std::string& module, engine::GameObject* go = nullptr) {
        // An object passed in must still be inactive, because the path is set after the component
        // is added and binding happens at activation.
        if (!go) go = Inactive("Panel");
        auto* b = go->AddComponent<LuaBehaviour>();
        b->LuaScriptPath = module;
        go->SetActive(true);
        return b;
    }
    // instance[key] as Lua's tostring gives it.
    std::string Injected(LuaBehaviour& b, const std::string& key) {
        // Lists come out as their items joined by semicolons, so {3, 1, 2} reads "{3;1;2}", and an
        // absent key reads "nil". Anything else goes through tostring.
        return Lua()
            .DoString("return function(t, k) local v = t[k]; if type(v) == 'table' then local s = {} "
                      "for i, e in ipairs(v) do s[i] = tostring(e) end return '{' .. table.concat(s, ';') .. "
                      "'}' end "
                      "return tostring(v) end")
            .at(0)
            .AsFunction()
            .Call<std::string>(b.luaInstance, key);
    }
};

TEST_F(LuaBehaviourTest, TheModuleIsBoundAndFollowsTheObjectsLifeCycle) {
    Module("ui.recorder", kRecorder);
    LuaBehaviour* b = Bound("ui.recorder");
    engine::GameObject* go = &b->GetGameObject();
    ASSERT_TRUE(b->luaInstance);
    EXPECT_EQ(Calls(), "newWith:true:Panel,OnEnable") << "OnEnable runs after newWith, before Start";
    // The recorded name "Panel" was read inside newWith, so gameObject is on the instance before
    // the module gets to see it.
    EXPECT_EQ(b->luaInstance.Get<engine::GameObject*>("gameObject"), go);

    Frame();
    b->AnimFrameEvent("hit");
    go->SetActive(false);
    EXPECT_EQ(Calls(), "newWith:true:Panel,OnEnable,Start,Anim:hit,OnDisable");

    // This second handle keeps the Lua table reachable after the component has let go of its own.
    LuaTableHandle inst = b->luaInstance;
    engine::Object::Destroy(go);
    Frame();
    // The object was already inactive, so destroying it adds no second OnDisable. The "true" after
    // OnDestroy says that gameObject could still be read inside that callback.
    EXPECT_EQ(Calls(), "newWith:true:Panel,OnEnable,Start,Anim:hit,OnDisable,OnDestroy:true");
    // The table was dropped, not disposed: it still holds what it was given.
    EXPECT_TRUE(inst.Get("gameObject").GetType() == LuaValue::Type::Userdata);
    EXPECT_EQ(Errors() + Exceptions(), 0);
}

TEST_F(LuaBehaviourTest, CallbacksAreTheModulesOwnReadOnceAndOnDestroyIsReadFromTheInstance) {
    // No Start/OnEnable/OnDisable/AnimFrameEvent: the engine callbacks call nothing. OnDestroy is
    // the instance's (set by newWith), and a function added to the module later is not called.
    Module("ui.lean", R"lua(
        local M = {}
        function M.newWith(module, inst) inst.OnDestroy = function(self) Record("own OnDestroy") end end
        return M)lua");
    LuaBehaviour* b = Bound("ui.lean");
    // require returns the module table that the behaviour was bound to, so Start now exists there.
    // It is still not called, because the callbacks were read once at binding.
    Lua().DoString("require('ui.lean').Start = function() Record('late Start') end");
    Frame();
    b->AnimFrameEvent("ignored");
    engine::Object::Destroy(&b->GetGameObject());
    Frame();
    // The instance's own OnDestroy ran, although the module has none and newWith linked no
    // metatable.
    EXPECT_EQ(Calls(), "own OnDestroy");
    EXPECT_EQ(Errors() + Exceptions(), 0);
}

TEST_F(LuaBehaviourTest, WithoutAPathNothingIsBoundUntilAskedFor) {
    Module("ui.recorder", kRecorder);
    engine::GameObject* go = Inactive("Late");
    auto* b = go->AddComponent<LuaBehaviour>();
    go->SetActive(true);
    EXPECT_FALSE(b->luaInstance);
    EXPECT_EQ(Calls(), "");

    b->SetLuaScriptPath("ui.recorder"); // no instance yet: binds
    LuaTableHandle first = b->luaInstance;
    ASSERT_TRUE(first);
    // No module named ui.other is registered here, so an attempt to bind again would fail rather
    // than pass unnoticed.
    b->SetLuaScriptPath("ui.other"); // bound: only the path changes
    EXPECT_EQ(b->LuaScriptPath, "ui.other");
    EXPECT_TRUE(b->luaInstance == first);
    EXPECT_TRUE(b->LuaInstance() == first);
    // OnEnable is missing although the module has one: the object had been enabled before the
    // module was bound.
    EXPECT_EQ(Calls(), "newWith:true:Late");

    // A component that was never bound: destruction calls nothing.
    engine::GameObject* idle = Inactive("Idle");
    auto* unbound = idle->AddComponent<LuaBehaviour>();
    idle->SetActive(true);
    engine::Object::Destroy(idle);
    Frame();
    EXPECT_EQ(Calls(), "newWith:true:Late,Start") << "bound before its first frame: Start runs";
    (void)unbound;
    // LuaInstance on an unbound component builds the instance.
    engine::GameObject* asked = Inactive("Asked");
    auto* lazy = asked->AddComponent<LuaBehaviour>();
    asked->SetActive(true);
    lazy->LuaScriptPath = "ui.recorder";
    // The path was assigned to the field directly, which binds nothing by itself. LuaInstance()
    // does the binding on demand.
    EXPECT_TRUE(lazy->LuaInstance());
    EXPECT_EQ(Calls(), "newWith:true:Late,Start,newWith:true:Asked");
}

// ---- value injection ----

constexpr const char* kDeclared = R"lua(
local M = {
    _DefineList = {
        {name = "i", type = "int"}, {name = "l", type = "long"}, {name = "f", type = "float"},
        {name = "d", type = "double"}, {name = "b", type = "bool"}, {name = "s", type = "string"},
        {name = "v2", type = Engine.Vector2}, {name = "v3", type = Engine.Vector3},
        {name = "v4", type = "Engine.Vector4"}, {name = "col", type = Engine.Color},
        {name = "rect", type = Engine.Rect}, {name = "box", type = Engine.Bounds},
        {name = "ints", type = "List<int>"}, {name = "texts", type = "List<string>"},
        {name = "points", type = "List<Engine.Vector3>"}, {name = "colors", type = "List<Engine.Color>"},
        {name = "season", type = Season}, {name = "label", type = StringAndColor},
        {name = "target", type = Engine.Transform}, {name = "gone", type = Engine.GameObject},
        {name = "both", type = "int"}, {name = "spin", type = Engine.Quaternion},
        {name = "missing", type = "int"},
    },
}
function M.newWith(module, inst)
    Record("seen:" .. tostring(inst.i) .. ":" .. tostring(inst.season == Season.winter))
end
return M)lua";

TEST_F(LuaBehaviourTest, DeclaredValuesAreInjectedBeforeNewWith) {
    Module("ui.declared", kDeclared);
    engine::GameObject* go = Inactive("Panel");
    engine::GameObject* other = engine::GameObject::Create("Other");
    engine::GameObject* doomed = engine::GameObject::Create("Doomed");
    auto* b = go->AddComponent<LuaBehaviour>();
    b->LuaScriptPath = "ui.declared";
    // "undeclared" is absent from the module's _DefineList and is dropped. "both" and "s" appear
    // in the plain values as well, to show which of the two writes wins.
    b->SerializedObjValues = {{"target", &other->GetTransform()},
                              {"gone", doomed},
                              {"undeclared", other},
                              {"both", other},
                              {"s", other}}; // an object goes in whatever the declared type
    // Each value is JSON text with the payload under "obj". The declared type in _DefineList
    // decides how the payload is read, not the shape of the text.
    b->SerializedValues = {
        {"i", R"({"obj":5})"},
        {"l", R"({"obj":9007199254740993})"},
        {"f", R"({"obj":1.5})"},
        {"d", R"({"obj":0.25})"},
        {"b", R"({"obj":true})"},
        {"v2", R"({"obj":{"x":1,"y":2}})"},
        {"v3", R"({"obj":{"x":1,"y":2,"z":3}})"},
        {"v4", R"({"obj":{"x":1,"y":2,"z":3,"w":4}})"},
        {"col", R"({"obj":{"r":1,"g":0.5,"b":0,"a":1}})"},
        {"rect", R"({"obj":{"x":1,"y":2,"width":3,"height":4}})"},
        {"box", R"({"obj":{"center":{"x":1,"y":1,"z":1},"extents":{"x":2,"y":2,"z":2}}})"},
        {"ints", R"({"obj":[3,1,2]})"},
        {"texts", R"({"obj":["a","b"]})"},
        {"points", R"({"obj":[{"x":0,"y":1,"z":2}]})"},
        {"colors", R"({"obj":[{"r":0,"g":0,"b":1,"a":1}]})"},
        {"season", R"({"obj":3})"},
        {"label", R"({"obj":{"s":"gold","c":{"r":1,"g":1,"b":0,"a":1}}})"},
        {"both", R"({"obj":7})"}, // also an object value: the plain value is written last
        {"s", R"({"obj":"text"})"},
        {"spin", R"({"obj":{"x":0,"y":0,"z":0,"w":1}})"},
        {"nope", R"({"obj":1})"}, // not declared: ignored
    };
    // The object is destroyed after it was referenced and before activation, so injection meets a
    // dead reference and the field "gone" reads as nil.
    engine::Object::Destroy(doomed);
    Frame();
    go->SetActive(true);

    // newWith already saw i as 5 and season equal to Season.winter, which proves that injection
    // comes first and that the number 3 became an enumeration value.
    EXPECT_EQ(Calls(), "seen:5:true");
    // 9007199254740993 is 2^53 + 1, which a double cannot hold; reading it through one would end
    // in 992. "spin" is nil because its type has no wrapper, "missing" because no value was given
    // for it.
    const std::pair<const char*, const char*> cases[] = {
        {"i", "5"},
        {"l", "9007199254740993"},
        {"f", "1.5"},
        {"d", "0.25"},
        {"b", "true"},
        {"s", "text"},
        {"v2", "(1.00, 2.00)"},
        {"v3", "(1.00, 2.00, 3.00)"},
        {"v4", "(1.00, 2.00, 3.00, 4.00)"},
        {"col", "RGBA(1.00, 0.50, 0.00, 1.00)"},
        {"rect", "Rect(1.00, 2.00, 3.00, 4.00)"},
        {"ints", "{3;1;2}"},
        {"texts", "{a;b}"},
        {"points", "{(0.00, 1.00, 2.00)}"},
        {"colors", "{RGBA(0.00, 0.00, 1.00, 1.00)}"},
        {"season", "3"},
        {"both", "7"},
        {"gone", "nil"},
        {"spin", "nil"},
        {"missing", "nil"},
        {"undeclared", "nil"},
        {"nope", "nil"},
    };
    for (const auto& [key, expected] : cases)
        EXPECT_EQ(Injected(*b, key), expected) << key;
    // These values are read back with their C++ types, since a comparison of their text would say
    // less about identity or contents.
    EXPECT_EQ(b->luaInstance.Get<engine::Transform*>("target"), &other->GetTransform());
    EXPECT_EQ(b->luaInstance.Get<engine::Bounds>("box"), (engine::Bounds{{1, 1, 1}, {2, 2, 2}}));
    auto label = b->luaInstance.Get<std::shared_ptr<StringAndColor>>("label");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->s, "gold");
    EXPECT_EQ(label->c, (engine::Color{1, 1, 0, 1}));
    // The unregistered value type is reported, and only that.
    EXPECT_EQ(Errors("msut register Engine.Quaternion in wrapTypeDict, because it is value type!"), 1);
    EXPECT_EQ(Errors() + Exceptions(), 1);
}

TEST_F(LuaBehaviourTest, WithoutADefineListNothingIsInjected) {
    Module("ui.plain", R"lua(
        return { newWith = function(m, inst) Record(tostring(inst.i) .. "," .. tostring(inst.target)) end })lua");
    engine::GameObject* go = Inactive();
    auto* b = go->AddComponent<LuaBehaviour>();
    b->LuaScriptPath = "ui.plain";
    b->SerializedObjValues = {{"target", go}};
    b->SerializedValues = {{"i", R"({"obj":5})"}};
    go->SetActive(true);
    // Neither value arrives, not even the object reference: a value needs a definition to get onto
    // the instance.
    EXPECT_EQ(Calls(), "nil,nil");
}

TEST_F(LuaBehaviourTest, DefinitionsComeFromIntegerKeysAndInheritedFieldsCount) {
    // "_DefineList" reached through the module's metatable, with a non-integer key that is skipped;
    // "newWith" inherited the same way.
    Module("ui.inherited", R"lua(
        local Base = { _DefineList = { {name = "n", type = "int"}, extra = {name = "x", type = "int"} },
                       newWith = function(m, inst) Record(tostring(inst.n) .. "," .. tostring(inst.x)) end }
        return setmetatable({}, {__index = Base}))lua");
    engine::GameObject* go = Inactive();
    auto* b = go->AddComponent<LuaBehaviour>();
    b->LuaScriptPath = "ui.inherited";
    // Both values are offered, but x is defined under the string key "extra", which is skipped, so
    // n gives 2 and x stays nil.
    b->SerializedValues = {{"n", R"({"obj":2})"}, {"x", R"({"obj":3})"}};
    go->SetActive(true);
    EXPECT_EQ(Calls(), "2,nil");
}

TEST_F(LuaBehaviourTest, FailuresOfInitLuaReachTheEngineAndLeaveWhatWasDone) {
    // Six ways to fail follow, in about the order in which binding gets there: no table, a name
    // defined twice, unreadable JSON, no newWith, a raising newWith and, last in the loop, a
    // module that does not exist.
    Module("bad.notable", "return 42");
    Module("bad.twice",
           R"lua(return { _DefineList = { {name = "a", type = "int"}, {name = "a", type = "int"} },
                                        newWith = function() Record("newWith") end })lua");
    Module("bad.json",
           R"lua(return { _DefineList = { {name = "a", type = "int"}, {name = "b", type = "int"} },
                                       newWith = function() Record("newWith") end })lua");
    Module("bad.nonew", R"lua(return { Start = function() Record("Start") end,
                                        OnEnable = function() Record("OnEnable") end })lua");
    Module("bad.raises", R"lua(return { newWith = function() error("newWith raised") end,
                                         Start = function() Record("Start") end })lua");
    for (const char* module :
         {"bad.notable", "bad.twice", "bad.json", "bad.nonew", "bad.raises", "bad.absent"}) {
        SCOPED_TRACE(module);
        log.Clear();
        engine::GameObject* go = Inactive(module);
        auto* b = go->AddComponent<LuaBehaviour>();
        b->LuaScriptPath = module;
        // All modules get the same values. The broken text for "b" matters to bad.json alone, as
        // no other module here declares that name.
        b->SerializedValues = {{"a", R"({"obj":1})"}, {"b", "{not json"}};
        go->SetActive(true);
        EXPECT_EQ(Exceptions(), 1) << "the creation callback's failure is logged by the engine";
        ASSERT_TRUE(b->luaInstance) << "the new table stays";
        // gameObject is set on the new table before the module is used, so it is there even when
        // the module cannot be found.
        EXPECT_EQ(b->luaInstance.Get<engine::GameObject*>("gameObject"), go);
        Frame(); // no callbacks were cached: Start calls nothing
        go->SetActive(false);
        // The count is still 1 after a frame and a deactivation, so the failed binding left no
        // callback behind to raise again.
        EXPECT_EQ(Exceptions(), 1);
    }
    EXPECT_EQ(Calls(), "") << "no newWith ran and no callback was called";
    // What was injected before the failure stays.
    engine::GameObject* go = Inactive();
    auto* b = go->AddComponent<LuaBehaviour>();
    b->LuaScriptPath = "bad.json";
    b->SerializedValues = {{"a", R"({"obj":1})"}, {"b", "{not json"}};
    go->SetActive(true);
    // Definitions are worked through in order: "a" was written before the text for "b" failed, and
    // nothing is rolled back.
    EXPECT_EQ(b->luaInstance.Get<int>("a"), 1);
}

TEST_F(LuaBehaviourTest, TheScriptPathIsAModuleNameNeverCode) {
    // Quotes and backslashes are part of the name; nothing in a name runs.
    for (const char* name : {R"(ui."quoted")", "ui.it's", R"(ui\back)"}) {
        SCOPED_TRACE(name);
        // The module is registered under exactly this name, so it is found only if quotes and
        // backslashes pass through unchanged.
        Module(name, kRecorder);
        ClearCalls();
        Bound(name);
        EXPECT_EQ(Calls(), "newWith:true:Panel,OnEnable");
    }
    EXPECT_EQ(Exceptions(), 0);
    // Pasted into the source text of a require call, this name would close the string literal and
    // run the function, setting the global Injected. Taken as a plain name, it fails the lookup.
    Bound(R"(game.config" .. (function() Injected = 1 end)() .. ")");
    EXPECT_TRUE(Eval("Injected").IsNil());
    EXPECT_EQ(Exceptions("not found"), 1) << "a module of that odd name does not exist";
}

TEST_F(LuaBehaviourTest, LuaErrorsInCallbacksReachTheEngineEveryTime) {
    Module("ui.faulty", R"lua(
        return { newWith = function() end,
                 Start = function() error("Start failed") end,
                 OnDisable = function() error("OnDisable failed") end,
                 AnimFrameEvent = function(inst, p) error("anim " .. p) end })lua");
    LuaBehaviour* b = Bound("ui.faulty");
    Frame();
    EXPECT_EQ(Exceptions("Start failed"), 1);
    b->GetGameObject().SetActive(false);
    // Enabling again allows a second deactivation. Two logged failures for two deactivations show
    // that a callback is kept after it has raised.
    b->GetGameObject().SetActive(true);
    b->GetGameObject().SetActive(false);
    EXPECT_EQ(Exceptions("OnDisable failed"), 2);
    EXPECT_THROW(b->AnimFrameEvent("x"), luabind::LuaError) << "a direct call propagates to its caller";
}

TEST_F(LuaBehaviourTest, LuaReachesTheComponentAndItsRecords) {
    Module("ui.recorder", kRecorder);
    // The component is added without a path, so nothing is bound until SetLuaScriptPath. The
    // records are already set by then, and both lists accept plain Lua tables and are read back
    // with indexes from 1.
    Lua().DoString(R"lua(
        local go = Engine.GameObject.Create("Made")
        local b = go:AddComponent(LuaBehaviour)
        b.SerializedValues = { SerializedValue.New("i", '{"obj":4}') }
        b.SerializedObjValues = { SerializedObjValue.New("o", go) }
        b:SetLuaScriptPath("ui.recorder")
        Made = b
        Record(tostring(b.luaInstance == b:LuaInstance()) .. ":" .. b.SerializedValues[1].jsonStr .. ":" ..
               tostring(b.SerializedObjValues[1].value == go))
        b:AnimFrameEvent("lua")
    )lua");
    EXPECT_EQ(Calls(), "newWith:true:Made,true:{\"obj\":4}:true,Anim:lua");
}

// ---- the JSON forms ----

TEST_F(LuaBehaviourTest, JsonToValueAndValueToJsonRoundTrip) {
    // The result is not used; the call has the environment running before the static conversions
    // are tried.
    Lua();
    EXPECT_EQ(LuaBehaviour::ValueToJson(5), R"({"obj":5})");
    EXPECT_EQ(LuaBehaviour::ValueToJson(Season::winter), R"({"obj":3})");
    EXPECT_EQ(LuaBehaviour::ValueToJson(std::string("hi")), R"({"obj":"hi"})");
    EXPECT_EQ(LuaBehaviour::ValueToJson(engine::Vector2{1, 2}), R"({"obj":{"x":1.0,"y":2.0}})");
    EXPECT_EQ(LuaBehaviour::ValueToJson(std::vector<int>{1, 2}), R"({"obj":[1,2]})");
    // Keys are written in alphabetical order, so height comes before width and x, whatever the
    // order of the members in the struct.
    EXPECT_EQ(LuaBehaviour::ValueToJson(engine::Rect{1, 2, 3, 4}),
              R"({"obj":{"height":4.0,"width":3.0,"x":1.0,"y":2.0}})");

    auto season = LuaBehaviour::JsonToValue(R"({"obj":2})", "Season");
    ASSERT_TRUE(season);
    EXPECT_EQ(std::any_cast<Season>(season->GetObj()), Season::autumn);
    auto absent = LuaBehaviour::JsonToValue("{}", "Engine.Vector3"); // no "obj": the default value
    EXPECT_EQ(std::any_cast<engine::Vector3>(absent->GetObj()), (engine::Vector3{0, 0, 0}));
    EXPECT_THROW(LuaBehaviour::JsonToValue("[1]", "int"), std::invalid_argument);
    EXPECT_THROW(LuaBehaviour::JsonToValue(R"({"obj":"five"})", "int"), std::invalid_argument);
    // std::any_cast does not convert: an any holding the int 5 is no Season, even though 5 could
    // be cast to one.
    EXPECT_THROW(season->SetObj(std::any(5)), std::bad_any_cast);
    // Numbers must fit the declared type (more in NumbersReadOnlyAsValuesTheDeclaredTypeHolds).
    EXPECT_THROW(LuaBehaviour::JsonToValue(R"({"obj":3.7})", "int"), std::invalid_argument);
    EXPECT_EQ(std::any_cast<int>(LuaBehaviour::JsonToValue(R"({"obj":-2147483648})", "int")->GetObj()),
              INT32_MIN);
    // 2147483648 is one more than the largest int. Such numbers are refused, neither clamped nor
    // wrapped.
    for (const char* json : {R"({"obj":1e20})", R"({"obj":2147483648})", R"({"obj":-1e10})"})
        EXPECT_THROW(LuaBehaviour::JsonToValue(json, "int"), std::invalid_argument) << json;
    EXPECT_THROW(LuaBehaviour::JsonToValue(R"({"obj":1e300})", "float"), std::invalid_argument);
    // 18446744073709551615 is 2^64 - 1, twice what a signed 64-bit value can hold, and must not
    // turn into -1.
    EXPECT_THROW(LuaBehaviour::JsonToValue(R"({"obj":18446744073709551615})", "long"), std::invalid_argument);

    // An object type gets its wrapper on first use, and keeps it.
    const size_t builtIn = LuaBehaviour::wrapTypeDict().size();
    // The entry must be absent at this point, or the check after the conversion could not show
    // that the conversion added it.
    ASSERT_FALSE(LuaBehaviour::wrapTypeDict().contains("LuaBehaviour"));
    engine::GameObject* go = engine::GameObject::Create("Ref");
    // An object is written as its instance id and looked up among the live objects when read.
    auto ref = LuaBehaviour::JsonToValue(
        R"({"obj":{"instanceID":)" + std::to_string(go->GetInstanceID()) + "}}", "Engine.GameObject");
    EXPECT_EQ(std::any_cast<engine::Ref<engine::Object>>(ref->GetObj()).Get(), go);
    // The id is valid but names a GameObject, not a LuaBehaviour. The result is a wrapper with an
    // empty reference, not an exception.
    auto wrongType = LuaBehaviour::JsonToValue(
        R"({"obj":{"instanceID":)" + std::to_string(go->GetInstanceID()) + "}}", "LuaBehaviour");
    EXPECT_EQ(std::any_cast<engine::Ref<engine::Object>>(wrongType->GetObj()).Get(), nullptr);
    EXPECT_TRUE(LuaBehaviour::wrapTypeDict().contains("LuaBehaviour"));
    // At least one entry more, as the conversion to Engine.GameObject may have added its own.
    EXPECT_GE(LuaBehaviour::wrapTypeDict().size(), builtIn + 1);
    // A value type that is not registered, and an unknown name.
    EXPECT_EQ(LuaBehaviour::JsonToValue(R"({"obj":1})", "short"), nullptr);
    EXPECT_EQ(Errors("msut register short in wrapTypeDict, because it is value type!"), 1);
    EXPECT_EQ(LuaBehaviour::JsonToValue(R"({"obj":1})", "Game.Nothing"), nullptr);
    EXPECT_EQ(Errors(), 2);

    // From Lua: both directions, by class table or type name.
    EXPECT_TRUE(Lua()
                    .DoString(R"lua(
        local J = LuaBehaviour
        assert(J.JsonToValue('{"obj":3}', Season) == Season.winter)
        assert(J.JsonToValue('{"obj":{"x":1,"y":2,"z":3}}', Engine.Vector3) == Engine.Vector3(1, 2, 3))
        assert(J.JsonToValue('{"obj":[1,2]}', "List<int>")[2] == 2)
        assert(J.JsonToValue('{"obj":1}', "short") == nil)
        assert(J.ValueToJson(5) == '{"obj":5}')
        assert(J.ValueToJson(true) == '{"obj":true}')
        assert(J.ValueToJson("a") == '{"obj":"a"}')
        local c = StringAndColor.New(); c.s = "x"; c.c = Engine.Color(1, 0, 0, 1)
        local back = J.JsonToValue(J.ValueToJson(c), StringAndColor)
        assert(back.s == "x" and back.c == c.c)
        assert(J.JsonToValue(J.ValueToJson(Engine.Bounds(Engine.Vector3(1,2,3), Engine.Vector3(4,5,6))), Engine.Bounds).extents.z == 6)
        assert(not pcall(J.ValueToJson, {}))
        -- The records of engine events are classes to the engine, though Lua gets them as copies.
        assert(J.JsonToValue('{"obj":{}}', Engine.Collision) == nil)
        return true)lua")
                    .at(0)
                    .AsBool());
    EXPECT_EQ(Errors("LuaBehaviour: Engine.Collision has no JSON form and cannot be injected"), 1);
    EXPECT_EQ(Errors("because it is value type!"), 2) << "short twice, nothing else";
}

TEST_F(LuaBehaviourTest, NumbersReadOnlyAsValuesTheDeclaredTypeHolds) {
    // As the engine reads integer and enumeration fields of its object trees: a whole number in the
    // type's range (written as 1.0 too), for an enumeration one of its values; floats within range.
    struct Case {
        const char* type;
        const char* json;
        const char* result; // the value's JSON form, or a part of the refusal
    };
    // The cases sit at the edges: 9223372036854775808 is 2^63, one above the largest long, and
    // 1e-300 must not round down to 0. Season 77 is whole and in range but names no enumerator, so
    // it fails on a check of its own.
    const Case cases[] = {
        {"int", R"({"obj":1.0})", R"({"obj":1})"},
        {"int", R"({"obj":-2147483648.0})", R"({"obj":-2147483648})"},
        {"int", R"({"obj":3.7})", "not a whole number: 3.7"},
        {"int", R"({"obj":-0.5})", "not a whole number: -0.5"},
        {"int", R"({"obj":2147483647.5})", "not a whole number"},
        {"int", R"({"obj":1e20})", "out of range: 1e+20"},
        {"long", R"({"obj":-9223372036854775808})", R"({"obj":-9223372036854775808})"},
        {"long", R"({"obj":9223372036854775808})", "out of range: 9223372036854775808"},
        {"long", R"({"obj":9.2233720368547758e18})", "out of range"},
        {"long", R"({"obj":1e-300})", "not a whole number"},
        {"List<int>", R"({"obj":[1,2.5]})", "not a whole number: 2.5"},
        {"Season", R"({"obj":3.0})", R"({"obj":3})"},
        {"Season", R"({"obj":77})", "no value of the enumeration: 77"},
        {"Season", R"({"obj":-1})", "no value of the enumeration: -1"},
        {"Season", R"({"obj":1.5})", "not a whole number: 1.5"},
        {"Season", R"({"obj":1e300})", "out of range: 1e+300"},
        {"float", R"({"obj":3.4028234663852886e38})", R"({"obj":3.4028234663852886e+38})"},
        {"float", R"({"obj":-1e39})", "out of range: -1e+39"},
        {"double", R"({"obj":-1.7976931348623157e308})", R"({"obj":-1.7976931348623157e+308})"},
        {"Engine.Vector2", R"({"obj":{"x":1e39}})", "out of range: 1e+39"},
        {"Engine.GameObject", R"({"obj":{"instanceID":18446744073709551615}})", "expected {\"instanceID\""},
        {"Engine.GameObject", R"({"obj":{"instanceID":1.5}})", "expected {\"instanceID\""},
        {"Engine.GameObject", R"({"obj":{"instanceID":1e300}})", "expected {\"instanceID\""},
    };
    Lua();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.json);
        std::string result;
        // Success and refusal end up in one string that is searched for the expected part. A type
        // without a wrapper would give a null pointer here, so the table may list only types that
        // convert.
        try {
            result = LuaBehaviour::JsonToValue(c.json, c.type)->ToJson();
        } catch (const std::invalid_argument& e) {
            result = e.what();
        }
        EXPECT_NE(result.find(c.result), std::string::npos) << result;
    }
    // An instance id written as a whole number of another form still names its object.
    engine::GameObject* go = engine::GameObject::Create("Ref");
    // Appending ".0" turns an id such as 12 into 12.0, which still is a whole number.
    auto ref = LuaBehaviour::JsonToValue(
        R"({"obj":{"instanceID":)" + std::to_string(go->GetInstanceID()) + ".0}}", "Engine.GameObject");
    EXPECT_EQ(std::any_cast<engine::Ref<engine::Object>>(ref->GetObj()).Get(), go);
}

TEST_F(LuaBehaviourTest, NaNAndInfinityAreRefusedOnWrite) {
    // JSON has no form for them: {"obj":null} would not read back.
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // Returns the refusal's message, or a marker without the words "no JSON form", so a value that
    // gets written by mistake fails the search.
    auto refusal = [](auto value) {
        try {
            LuaBehaviour::ValueToJson(value);
        } catch (const std::invalid_argument& e) {
            return std::string(e.what());
        }
        return std::string("(written)");
    };
    for (double d : {kNaN, kInf, -kInf})
        EXPECT_NE(refusal(d).find("no JSON form"), std::string::npos) << d;
    EXPECT_NE(refusal(static_cast<float>(kInf)).find("no JSON form"), std::string::npos);
    // One bad component is enough, and the next check puts it inside a list of colours, so the
    // test for finite numbers has to reach nested values.
    EXPECT_NE(refusal(engine::Vector3{0, static_cast<float>(kNaN), 0}).find("no JSON form"),
              std::string::npos);
    EXPECT_NE(refusal(std::vector<engine::Color>{{1, 1, 1, static_cast<float>(-kInf)}}).find("no JSON form"),
              std::string::npos);
    EXPECT_EQ(LuaBehaviour::ValueToJson(1.5), R"({"obj":1.5})");
    // In Lua 0/0 is NaN and math.huge is infinity. pcall returns false and the message, so the
    // four results are two pairs.
    luabind::LuaValues r =
        Lua().DoString("local ok1, e1 = pcall(LuaBehaviour.ValueToJson, 0/0)\n"
                       "local ok2, e2 = pcall(LuaBehaviour.ValueToJson, Engine.Vector2(math.huge, 0))\n"
                       "return ok1, e1, ok2, e2");
    EXPECT_FALSE(r[0].AsBool());
    EXPECT_NE(r[1].AsString().find("no JSON form"), std::string::npos) << r[1].AsString();
    EXPECT_FALSE(r[2].AsBool());
    EXPECT_NE(r[3].AsString().find("no JSON form"), std::string::npos) << r[3].AsString();
}

TEST_F(LuaBehaviourTest, AFailedInjectionNamesTheKeyAndTheModule) {
    Module("ui.counts", R"lua(return { _DefineList = { {name = "count", type = "int"} },
                                       newWith = function() end })lua");
    // 3000000000 parses but does not fit an int, which ends at 2147483647, while the other text
    // does not parse at all. Both kinds of failure must name the key and the module.
    for (const char* json : {R"({"obj":3000000000})", "{not json"}) {
        SCOPED_TRACE(json);
        log.Clear();
        engine::GameObject* go = Inactive();
        auto* b = go->AddComponent<LuaBehaviour>();
        b->LuaScriptPath = "ui.counts";
        b->SerializedValues = {{"count", json}};
        go->SetActive(true);
        // This has to be an ASSERT: without an entry, back() on the list below would be undefined.
        ASSERT_EQ(Exceptions(), 1);
        std::string text = log.Entries().back().condition;
        EXPECT_NE(text.find("'count'"), std::string::npos) << text;
        EXPECT_NE(text.find("ui.counts"), std::string::npos) << text;
    }
    EXPECT_EQ(Exceptions("JSON number out of range: 3000000000"), 0) << "cleared per case";
}

// Text nested `depth` levels deep: [[[...]]] or {"a":{"a":...}}.
std::string Nested(int depth, bool objects = false) {
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += objects ? "{\"a\":" : "[";
    text += objects ? "1" : "";
    for (int i = 0; i < depth; ++i)
        text += objects ? "}" : "]";
    return text;
}

TEST_F(LuaBehaviourTest, DeeplyNestedJsonIsRefusedWithAShortMessage) {
    // A refusal that quoted the offending value would run to at least 160000 characters for these
    // inputs, so a small limit tells the two apart with room to spare.
    constexpr size_t kShort = 512;
    const std::string deepArrays = Nested(80000), deepObjects = Nested(80000, true);
    // The list covers scalars, an enumeration, structs, an object reference and lists, since each
    // kind of wrapper reads and refuses its payload in its own way.
    for (const char* type : {"int", "float", "bool", "string", "Season", "Engine.Vector3", "Engine.Bounds",
                             "Engine.GameObject", "StringAndColor", "List<int>", "List<Engine.Color>"}) {
        for (const std::string* deep : {&deepArrays, &deepObjects}) {
            SCOPED_TRACE(type);
            try {
                LuaBehaviour::JsonToValue("{\"obj\":" + *deep + "}", type);
                ADD_FAILURE() << "accepted";
            } catch (const std::invalid_argument& e) {
                // A failure prints the first 200 characters only, so an overlong message does not
                // flood the test output.
                EXPECT_LT(std::strlen(e.what()), kShort) << std::string(e.what()).substr(0, 200);
            }
        }
    }
    // Text that is no object at all is not repeated whole either.
    try {
        // The outermost value is an array, so the text is refused for not being an object, before
        // any "obj" is looked for.
        LuaBehaviour::JsonToValue(deepArrays, "int");
        ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_LT(std::strlen(e.what()), kShort);
    }
    // From Lua, pcall catches it.
    Lua()
        .DoString("return function(text) local ok, e = pcall(LuaBehaviour.JsonToValue, text, 'int') "
                  "assert(not ok and #e < 600, e) end")[0]
        .AsFunction()
        .Call<void>("{\"obj\":" + deepArrays + "}");

    // A scene value nested that deeply: InitLua fails with a short message.
    Module("ui.counts", R"lua(return { _DefineList = { {name = "count", type = "List<int>"} },
                                       newWith = function() end })lua");
    engine::GameObject* go = Inactive();
    auto* b = go->AddComponent<LuaBehaviour>();
    b->LuaScriptPath = "ui.counts";
    // The outer array is a proper list, so it is the first element that gets refused. The limit
    // below also has to hold with whatever injection adds about the key and the module.
    b->SerializedValues = {{"count", "{\"obj\":[" + Nested(100000) + "]}"}};
    go->SetActive(true);
    ASSERT_EQ(Exceptions(), 1);
    EXPECT_LT(log.Entries().back().condition.size(), kShort);
}

TEST_F(LuaBehaviourTest, AnObjectTreeWithDeeplyNestedValuesIsRefused) {
    const std::string deep = Nested(100000);
    // The nested text goes into each place that reads a field: both lists as a whole, the value of
    // one record in each, and the path.
    for (const std::string& fields :
         {R"("SerializedObjValues": [)" + deep + "]",
          R"("SerializedObjValues": [{"key": "a", "value": )" + deep + "}]", R"("SerializedValues": )" + deep,
          R"("SerializedValues": [{"key": "a", "jsonStr": )" + deep + "}]", R"("LuaScriptPath": )" + deep}) {
        SCOPED_TRACE(fields.substr(0, 40));
        // Parsing is expected to succeed at this depth; the refusal has to come from FromJson,
        // which sees the nested value where a field of another kind belongs.
        nlohmann::json doc = nlohmann::json::parse(
            R"({"name": "Deep", "components": [{"type": "LuaBehaviour", "fields": {)" + fields + "}}]}");
        try {
            engine::FromJson(doc);
            ADD_FAILURE() << "accepted";
        } catch (const engine::ObjectJsonError& e) {
            EXPECT_LT(std::strlen(e.what()), 512u) << std::string(e.what()).substr(0, 200);
        }
    }
}

TEST_F(LuaBehaviourTest, ACloneCarriesThePathAndTheValues) {
    Module("ui.declared", kDeclared);
    engine::GameObject* go = Inactive("Template");
    auto* b = go->AddComponent<LuaBehaviour>();
    b->LuaScriptPath = "ui.declared";
    b->SerializedObjValues = {{"target", &go->GetTransform()}};
    b->SerializedValues = {{"i", R"({"obj":8})"}};
    // The template is inactive and so is its copy, which binds at the SetActive below. The
    // template itself stays unbound.
    engine::GameObject* clone = engine::Instantiate(*go);
    clone->SetActive(true);
    auto* cb = clone->GetComponent<LuaBehaviour>();
    ASSERT_NE(cb, b);
    EXPECT_EQ(cb->LuaScriptPath, "ui.declared");
    EXPECT_EQ(cb->luaInstance.Get<int>("i"), 8);
    // The template's value pointed at its own transform. The copy must point at the clone's, or
    // both objects would act on the template.
    EXPECT_EQ(cb->luaInstance.Get<engine::Transform*>("target"), &clone->GetTransform())
        << "remapped into the clone";
}

} // namespace
