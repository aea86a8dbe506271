// The event assistants: updates, physics contacts and pointer events forwarded to the functions of
// a LuaBehaviour's instance table, driven by the engine's frames, a contact source and the event
// system.
#include "LuaComponentFixture.h"
#include "engine/Collider.h"
#include "engine/ContactSource.h"
#include "engine/EventSystem.h"
#include "engine/ObjectJson.h"
#include "engine/Time.h"
#include "lua/LuaFixedUpdateAssistant.h"
#include "lua/LuaLateUpdateAssistant.h"
#include "lua/LuaOnCollision2DAssistant.h"
#include "lua/LuaOnCollisionAssistant.h"
#include "lua/LuaOnPointHandleAssistant.h"
#include "lua/LuaOnPointerClickAssistant.h"
#include "lua/LuaOnTrigger2DAssistant.h"
#include "lua/LuaOnTriggerAssistant.h"
#include "lua/LuaUpdateAssistant.h"
#include "tests/common/HeapCount.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using namespace luatest;

// Every event function on the instance (inherited through its metatable), recording its key and
// what its record says.
constexpr const char* kEvents = R"lua(
local M = {}
local function field(r, k)
    local ok, v = pcall(function() return r[k] end)
    if ok then return v end
end
local function describe(r)
    if r == nil then return "" end
    local velocity, clicks = field(r, "relativeVelocity"), field(r, "clickCount")
    if velocity ~= nil then return ":" .. r.gameObject.name .. "@" .. tostring(velocity.x) end
    if clicks ~= nil then return ":" .. tostring(r.position.x) .. "#" .. clicks end
    return ":" .. r.gameObject.name
end
for _, key in ipairs({"Update", "FixedUpdate", "LateUpdate",
                      "OnCollisionEnter", "OnCollisionExit", "OnCollisionStay",
                      "OnCollisionEnter2D", "OnCollisionExit2D", "OnCollisionStay2D",
                      "OnTriggerEnter", "OnTriggerExit", "OnTriggerStay",
                      "OnTriggerEnter2D", "OnTriggerExit2D", "OnTriggerStay2D",
                      "OnPointerClick", "OnPointerDown", "OnPointerUp", "OnDrag"}) do
    M[key] = function(inst, record)
        assert(rawget(inst, "gameObject") ~= nil, "called with the instance table")
        Record(key .. describe(record))
    end
end
function M.newWith(module, inst) Inst = inst; Record("newWith"); setmetatable(inst, {__index = module}) end
return M)lua";

// Each test puts an assistant and a LuaBehaviour on one object, triggers events through frames,
// sources or direct calls, and compares the log that the Lua handlers write through Record.
// Calls() joins that log with commas and keeps growing until ClearCalls().
class LuaAssistantTest : public LuaComponentTest {
protected:
    void SetUp() override {
        LuaComponentTest::SetUp();
        Module("ui.events", kEvents);
    }
    // An object with a LuaBehaviour bound to `module` and the assistant A (added first).
    template <class A>
    A* WithAssistant(const std::string& name, const std::string& module = "ui.events") {
        // The object stays inactive while it is put together, so its creation callbacks run at
        // SetActive(true), when LuaScriptPath is already set. On an active object the LuaBehaviour
        // would be created without a path and bind nothing.
        engine::GameObject* go = Inactive(name);
        auto* a = go->AddComponent<A>();
        go->AddComponent<LuaBehaviour>()->LuaScriptPath = module;
        go->SetActive(true);
        return a;
    }
    // A frame exactly one fixed step long gives one FixedUpdate and one physics step per call,
    // which the expected call lists below count on.
    void FixedFrame() { eng.RunFrame(engine::Time::fixedDeltaTime()); }
};

TEST_F(LuaAssistantTest, UpdatesAreForwardedAndTheInstanceIsBuiltOnce) {
    // The assistants come first, so the first of them builds the instance; the LuaBehaviour's own
    // creation callback then finds it.
    engine::GameObject* go = Inactive("Updater");
    go->AddComponent<LuaUpdateAssistant>();
    go->AddComponent<LuaFixedUpdateAssistant>();
    go->AddComponent<LuaLateUpdateAssistant>();
    go->AddComponent<LuaBehaviour>()->LuaScriptPath = "ui.events";
    go->SetActive(true);
    EXPECT_EQ(Calls(), "newWith");
    FixedFrame();
    // The log was not cleared, so it still starts with the newWith from activation. A single
    // newWith shows that the three assistants and the LuaBehaviour share one instance.
    EXPECT_EQ(Calls(), "newWith,FixedUpdate,Update,LateUpdate");
    EXPECT_EQ(Errors() + Exceptions(), 0);
}

TEST_F(LuaAssistantTest, MissingFunctionsAndMissingBehavioursForwardNothing) {
    // This newWith sets neither a field nor a metatable on the instance, so looking up Update
    // there gives nil.
    Module("ui.empty", "return { newWith = function() Record('newWith') end }");
    WithAssistant<LuaUpdateAssistant>("NoUpdate", "ui.empty");
    // No LuaBehaviour at all.
    engine::GameObject* lone = engine::GameObject::Create("Lone");
    lone->AddComponent<LuaUpdateAssistant>();
    auto* click = lone->AddComponent<LuaOnPointerClickAssistant>();
    engine::PointerEventData e;
    // Without a LuaBehaviour there is no instance to look a handler up in, and even a direct call
    // has to return quietly.
    click->OnPointerClick(e);
    // A function on the module but not reachable from the instance is not forwarded.
    Module("ui.moduleOnly", "return { newWith = function() end, Update = function() Record('Update') end }");
    // Update exists on the module table, but newWith links no metatable, so the instance does not
    // see it. This separates the assistants' lookup from the LuaBehaviour's own callbacks, which
    // are read from the module.
    WithAssistant<LuaUpdateAssistant>("ModuleOnly", "ui.moduleOnly");
    Frames(3);
    EXPECT_EQ(Calls(), "newWith");
    // Warnings are counted too: a missing handler is a normal case and must leave no trace in the
    // log.
    EXPECT_EQ(Errors() + Warnings() + Exceptions(), 0);
}

TEST_F(LuaAssistantTest, CollisionsAndTriggersFollowTheContacts) {
    engine::ContactSource contacts;
    auto* ball = WithAssistant<LuaOnCollisionAssistant>("Ball");
    // The collider joins an object that is already active, after the assistant. The wall gets no
    // assistant, so the log below holds the ball's side of the contact alone.
    auto* ballCollider = ball->GetGameObject().AddComponent<engine::Collider>();
    engine::GameObject* wall = engine::GameObject::Create("Wall");
    auto* wallCollider = wall->AddComponent<engine::Collider>();
    ClearCalls();

    // The velocity is given as seen from the first collider. The ball is second and gets it
    // negated, so x = 2 arrives as -2.0, together with the wall as the other object.
    contacts.Begin(wallCollider, ballCollider, {2, 0, 0}); // the ball is the second side
    FixedFrame();
    FixedFrame();
    // The pair is named in the reverse order here and must still end the contact begun above.
    contacts.End(ballCollider, wallCollider);
    FixedFrame();
    // One more step after the exit shows that a finished contact sends nothing further. The four
    // steps give three events: enter, stay and exit.
    FixedFrame();
    EXPECT_EQ(Calls(), "OnCollisionEnter:Wall@-2.0,OnCollisionStay:Wall@-2.0,OnCollisionExit:Wall@-2.0");

    // The same pair as a trigger: the other collider is handed over.
    ClearCalls();
    auto* trigger = WithAssistant<LuaOnTriggerAssistant>("Zone");
    auto* zone = trigger->GetGameObject().AddComponent<engine::Collider>();
    // One trigger side is enough: the wall's collider keeps its default, and the contact still
    // arrives as OnTrigger events.
    zone->isTrigger = true;
    // Activating the zone logged another newWith, which would otherwise head the list checked
    // below.
    ClearCalls();
    contacts.Begin(zone, wallCollider);
    FixedFrame();
    FixedFrame();
    contacts.End(zone, wallCollider);
    FixedFrame();
    // A collider has neither relativeVelocity nor clickCount. The describe helper reads both under
    // pcall, gets nil for each and falls back to the bare object name.
    EXPECT_EQ(Calls(), "OnTriggerEnter:Wall,OnTriggerStay:Wall,OnTriggerExit:Wall");
    EXPECT_EQ(Errors() + Exceptions(), 0);
}

TEST_F(LuaAssistantTest, TwoDimensionalContacts) {
    engine::ContactSource contacts;
    auto* body = WithAssistant<LuaOnCollision2DAssistant>("Body");
    auto* trigger = WithAssistant<LuaOnTrigger2DAssistant>("Sensor");
    auto* bodyCollider = body->GetGameObject().AddComponent<engine::Collider2D>();
    auto* sensor = trigger->GetGameObject().AddComponent<engine::Collider2D>();
    sensor->isTrigger = true;
    engine::GameObject* ground = engine::GameObject::Create("Ground");
    auto* groundCollider = ground->AddComponent<engine::Collider2D>();
    ClearCalls();

    // The body is the first side, so it sees the velocity unchanged as 1.0.
    contacts.Begin(bodyCollider, groundCollider, {1, 0});
    contacts.Begin(sensor, groundCollider);
    FixedFrame();
    FixedFrame();
    contacts.End(bodyCollider, groundCollider);
    // Ended with the sides swapped, which must make no difference for a trigger pair either.
    contacts.End(groundCollider, sensor);
    FixedFrame();
    // Within each step the events follow the order in which the contacts were begun: the body's
    // collision, then the sensor's trigger.
    EXPECT_EQ(Calls(), "OnCollisionEnter2D:Ground@1.0,OnTriggerEnter2D:Ground,OnCollisionStay2D:Ground@1.0,"
                       "OnTriggerStay2D:Ground,"
                       "OnCollisionExit2D:Ground@1.0,OnTriggerExit2D:Ground");
}

TEST_F(LuaAssistantTest, PointerEventsReachTheHandlersTheInstanceHas) {
    // Only "OnDrag": presses and releases are ignored, drags are forwarded.
    Module("ui.dragOnly", R"lua(return { newWith = function(m, inst)
        inst.OnDrag = function(self, e) Record("OnDrag:" .. tostring(e.position.x) .. "/" .. tostring(e.pressPosition.x)) end
    end })lua");
    // OnDrag is set on the instance itself by newWith, not inherited through a metatable; the
    // assistant has to find it both ways.
    auto* handle = WithAssistant<LuaOnPointHandleAssistant>("Knob", "ui.dragOnly");
    engine::EventSystem events;
    events.Press(&handle->GetGameObject(), {1, 0});
    events.Move({2, 0});
    events.Move({3, 0});
    events.Release(&handle->GetGameObject(), {3, 0});
    // The position follows the pointer, 2 and then 3, while pressPosition stays where the press
    // happened, at 1. The press and the release leave no entry.
    EXPECT_EQ(Calls(), "OnDrag:2.0/1.0,OnDrag:3.0/1.0");

    // All three, and a click from the event system's gesture on a child of the clicked object.
    ClearCalls();
    engine::GameObject* go = Inactive("Button");
    // Both pointer assistants sit on one object and use one instance, hence the single newWith in
    // the list below.
    go->AddComponent<LuaOnPointHandleAssistant>();
    go->AddComponent<LuaOnPointerClickAssistant>();
    go->AddComponent<LuaBehaviour>()->LuaScriptPath = "ui.events";
    go->SetActive(true);
    engine::GameObject* label = engine::GameObject::Create("Label");
    label->SetParent(go);
    // The label has no handler, so the events go up to its parent, the button. clickCount is 0 for
    // the press, the drag and the release, and becomes 1 for the click that follows the release.
    events.Press(label, {5, 5});
    events.Move({6, 5});
    events.Release(label, {7, 5});
    EXPECT_EQ(Calls(), "newWith,OnPointerDown:5.0#0,OnDrag:6.0#0,OnPointerUp:7.0#0,OnPointerClick:7.0#1");

    // Released elsewhere: no click.
    ClearCalls();
    events.Press(go, {1, 1});
    // The null target stands for a release over no object. The button still gets its OnPointerUp
    // because it took the press, but no click follows.
    events.Release(nullptr, {1, 1});
    EXPECT_EQ(Calls(), "OnPointerDown:1.0#0,OnPointerUp:1.0#0");
}

TEST_F(LuaAssistantTest, LuaCallsThePublicHandlers) {
    auto* collision = WithAssistant<LuaOnCollisionAssistant>("A");
    auto* trigger = WithAssistant<LuaOnTriggerAssistant>("B");
    auto* click = WithAssistant<LuaOnPointerClickAssistant>("C");
    engine::GameObject* other = engine::GameObject::Create("Other");
    auto* otherCollider = other->AddComponent<engine::Collider>();
    ClearCalls();
    // The script checks the refusals itself with pcall: a nil record and a left-out one give the
    // same message, and a record of another class is refused with both type names. A failed assert
    // would raise out of the call below.
    luabind::LuaFunctionHandle drive = Lua()
                                           .DoString(R"lua(return function(collision, trigger, click, other)
        local c = Engine.Collision.New()
        c.gameObject = other.gameObject
        c.relativeVelocity = Engine.Vector3(4, 0, 0)
        collision:OnCollisionEnter(c)
        collision:OnCollisionExit(c)
        trigger:OnTriggerEnter(other)
        local e = Engine.PointerEventData.New()
        e.position = Engine.Vector2(9, 0); e.clickCount = 2
        click:OnPointerClick(e)
        assert(collision.OnCollisionStay == nil, "not offered to Lua")
        local ok, message = pcall(click.OnPointerClick, click, nil)
        assert(not ok and message:find("an event record expected, got nil", 1, true), message)
        ok, message = pcall(collision.OnCollisionEnter, collision)
        assert(not ok and message:find("an event record expected, got nil", 1, true), message)
        ok, message = pcall(collision.OnCollisionEnter, collision, e)
        assert(not ok and message:find("Engine.Collision expected, got Engine.PointerEventData", 1, true), message)
    end)lua")
                                           .at(0)
                                           .AsFunction();
    drive.Call<void>(collision, trigger, click, otherCollider);
    // The log holds the four valid calls and nothing else, so the refused ones never reached a
    // handler.
    EXPECT_EQ(
        Calls(),
        "OnCollisionEnter:Other@4.0,OnCollisionExit:Other@4.0,OnTriggerEnter:Other,OnPointerClick:9.0#2");
}

TEST_F(LuaAssistantTest, EveryDeliveryHandsOverANewCopyOfTheRecord) {
    // The handlers keep every record they get and change it.
    Module("ui.keeper", R"lua(
        local M = {}
        function M.newWith(module, inst) Kept = {}; setmetatable(inst, {__index = module}) end
        local function keep(r, arrived)
            Kept[#Kept + 1] = r
            Record(arrived .. (getmetatable(r).__gc == nil and "" or " finalized"))
        end
        function M.OnDrag(inst, e)
            keep(e, tostring(e.position.x) .. "#" .. e.clickCount)
            e.position = Engine.Vector2(-1, -1); e.clickCount = 99
        end
        function M.OnCollisionStay(inst, c)
            keep(c, c.gameObject.name .. "@" .. tostring(c.relativeVelocity.y))
            c.gameObject = nil; c.relativeVelocity = Engine.Vector3(0, 0, 0)
        end
        return M)lua");
    auto* knob = WithAssistant<LuaOnPointHandleAssistant>("Knob", "ui.keeper");
    auto* body = knob->GetGameObject().AddComponent<LuaOnCollisionAssistant>();
    engine::GameObject* wall = engine::GameObject::Create("Wall");
    engine::PointerEventData e{engine::PointerButton::Left, {2, 0}, {1, 0}, 0};
    engine::Collision contact{wall->AddComponent<engine::Collider>(), wall, {0, -2, 0}};
    ClearCalls();
    knob->OnDrag(e);
    knob->OnDrag(e);
    // OnCollisionStay is called through the listener interface, as it is not among the handlers
    // offered to Lua, while OnDrag is called on the assistant itself.
    static_cast<engine::ICollisionListener*>(body)->OnCollisionStay(contact);
    static_cast<engine::ICollisionListener*>(body)->OnCollisionStay(contact);
    // Had the first handler's changes leaked into the next delivery, the second entry would read
    // -1.0#99. The missing " finalized" suffix shows that the record's metatable has no __gc.
    EXPECT_EQ(Calls(), "2.0#0,2.0#0,Wall@-2.0,Wall@-2.0")
        << "each arrives unchanged, kept without a finalizer";
    EXPECT_EQ(e.clickCount, 0) << "the engine's record is not Lua's";
    EXPECT_EQ(contact.gameObject.Get(), wall);
    // rawequal compares identity and passes over any __eq, so two records with equal contents
    // cannot hide a shared one. The changed fields show that the handler's writes stayed in its
    // own copies.
    EXPECT_TRUE(Eval(R"(#Kept == 4 and not rawequal(Kept[1], Kept[2]) and not rawequal(Kept[3], Kept[4])
        and Kept[1].clickCount == 99 and Kept[2].position.x == -1 and Kept[3].gameObject == nil)")
                    .AsBool());
    // Dropping the kept records and collecting twice must raise nothing and leave the log clean.
    Lua().DoString("Kept = nil; collectgarbage(); collectgarbage()");
    EXPECT_EQ(Errors() + Warnings() + Exceptions(), 0);
}

TEST_F(LuaAssistantTest, ErrorsReachTheEngineAndTheNextEventIsForwardedAgain) {
    Module("ui.failing", R"lua(return { newWith = function(m, inst)
        inst.Update = function() error("Update failed") end
        inst.OnTriggerEnter = function() error("trigger failed") end
    end })lua");
    auto* update = WithAssistant<LuaUpdateAssistant>("Failing", "ui.failing");
    auto* trigger = update->GetGameObject().AddComponent<LuaOnTriggerAssistant>();
    auto* own = update->GetGameObject().AddComponent<engine::Collider>();
    engine::GameObject* other = engine::GameObject::Create("Other");
    auto* otherCollider = other->AddComponent<engine::Collider>();
    otherCollider->isTrigger = true;
    engine::ContactSource contacts;
    contacts.Begin(own, otherCollider);
    Frames(2);
    // Two frames give two failures, so an error does not switch the forwarding off. The trigger
    // handler fails once because one contact has one enter.
    EXPECT_EQ(Exceptions("Update failed"), 2);
    EXPECT_EQ(Exceptions("trigger failed"), 1);
    // Errors are logged by the engine when the engine makes the call; any other caller gets the
    // exception itself.
    EXPECT_THROW(trigger->OnTriggerEnter(*otherCollider), luabind::LuaError) << "a direct call propagates";
}

TEST_F(LuaAssistantTest, AfterTheEnvironmentIsGoneNothingCallsLua) {
    // A persistent object outlives the environment its instance was built in (an engine reset).
    Module("ui.all", R"lua(
        local M = setmetatable({}, {__index = function(_, key) return function() Record(key) end end})
        function M.newWith(module, inst)
            inst.OnDestroy = function() Record("OnDestroy") end
            setmetatable(inst, {__index = module})
        end
        return M)lua");
    // The module's metatable answers every missing key with a recording function, so the instance
    // seems to have every handler, and a stray call after the reset would show up in Calls().
    auto* update = WithAssistant<LuaUpdateAssistant>("Kept", "ui.all");
    auto* drag = update->GetGameObject().AddComponent<LuaOnPointHandleAssistant>();
    engine::DontDestroyOnLoad(&update->GetGameObject());
    Frame();
    ClearCalls();
    // Both logs are emptied before the reset, so the counts at the end cover nothing but what
    // happens afterwards.
    log.Clear();
    Tolvik::LuaManager::DoDispose();
    Frames(3);
    engine::PointerEventData e;
    drag->OnDrag(e);
    // Switching the object off and on runs the disable and enable callbacks, and the next call
    // asks for a callback directly; each of them must notice that its environment is gone.
    update->GetGameObject().SetActive(false);
    update->GetGameObject().SetActive(true);
    update->GetComponent<LuaBehaviour>()->AnimFrameEvent("hit");
    // An assistant added after the reset reads no functions from the old instance.
    auto* late = update->GetGameObject().AddComponent<LuaOnPointerClickAssistant>();
    late->OnPointerClick(e);
    engine::Object::Destroy(&update->GetGameObject());
    // Destruction takes effect within a frame, so the destroy callback has run by the time the log
    // is checked.
    Frame();
    EXPECT_EQ(Exceptions(), 0) << "no callback throws, the destroy callback neither";
    EXPECT_EQ(Errors(luabind::kEnvironmentDisposed), 1) << "said once";
    EXPECT_EQ(Calls(), "") << "the new environment saw nothing";
}

TEST_F(LuaAssistantTest, RecordsAreCopiedOnlyForAHandler) {
    // The copy a handler gets lives in the Lua heap: the deliveries are watched there (with the
    // collector stopped, so that the heap only grows by what they make) and on the C++ heap. The
    // handler itself allocates nothing.
    Module("ui.dragOnly2", R"lua(
        local M = {}
        function M.newWith(module, inst) inst.drags = 0; setmetatable(inst, {__index = module}) end
        function M.OnDrag(inst, e) inst.drags = inst.drags + 1 end
        return M)lua");
    // The drags field exists from newWith on, so counting in the handler overwrites a slot and
    // does not grow the table. That keeps the handler's own work out of the heap figures.
    auto* knob = WithAssistant<LuaOnPointHandleAssistant>("Knob", "ui.dragOnly2");
    engine::GameObject& go = knob->GetGameObject();
    auto* click = go.AddComponent<LuaOnPointerClickAssistant>();
    auto* body = go.AddComponent<LuaOnCollisionAssistant>();
    auto* body2D = go.AddComponent<LuaOnCollision2DAssistant>();
    engine::PointerEventData e;
    engine::Collision contact;
    engine::Collision2D contact2D;
    lua_State* L = Lua().LuaEnv()->State();
    // LUA_GCCOUNT reports whole KiB and LUA_GCCOUNTB the remaining bytes. A heap of 3 KiB and 100
    // bytes gives 3 * 1024 + 100 = 3172.
    auto luaHeap = [L] { return size_t(lua_gc(L, LUA_GCCOUNT)) * 1024 + size_t(lua_gc(L, LUA_GCCOUNTB)); };
    lua_gc(L, LUA_GCSTOP);
    {
        size_t before = luaHeap();
        testcommon::Counting count;
        // This module has OnDrag alone, so these five deliveries find no handler and must not pay
        // for a copy.
        knob->OnPointerDown(e);
        knob->OnPointerUp(e);
        click->OnPointerClick(e);
        static_cast<engine::ICollisionListener*>(body)->OnCollisionStay(contact);
        static_cast<engine::ICollision2DListener*>(body2D)->OnCollisionStay2D(contact2D);
        EXPECT_EQ(count.Count(), 0u) << "no handler, no copy on the C++ heap";
        EXPECT_EQ(luaHeap(), before) << "no handler, no copy in the Lua heap";
    }
    {
        size_t before = luaHeap();
        testcommon::Counting count;
        knob->OnDrag(e);
        // At least the record's size is expected, as Lua adds its own bookkeeping to the block.
        // The unsigned difference cannot wrap while the collector is stopped.
        EXPECT_GE(luaHeap() - before, sizeof(engine::PointerEventData)) << "the handler gets its copy";
        EXPECT_EQ(count.Count(), 0u) << "the copy is made in the Lua heap only";
    }
    lua_gc(L, LUA_GCRESTART);
    // One drag was counted, which confirms that the second block did reach the handler and
    // measured a real delivery.
    EXPECT_EQ(go.GetComponent<LuaBehaviour>()->luaInstance.Get<int>("drags"), 1);
}

TEST_F(LuaAssistantTest, AfterTheAssistantIsDestroyedNothingIsForwarded) {
    auto* update = WithAssistant<LuaUpdateAssistant>("Short");
    engine::GameObject* go = &update->GetGameObject();
    auto* click = go->AddComponent<LuaOnPointerClickAssistant>();
    // Update is forwarded once before the assistants go, so the silence later comes from their
    // destruction.
    Frame();
    engine::Object::Destroy(update);
    engine::Object::Destroy(click);
    // This frame carries out the two destructions. The LuaBehaviour and its instance stay alive,
    // handlers included, and whatever was logged up to here is cleared next.
    Frame();
    ClearCalls();
    Frames(2);
    engine::EventSystem events;
    // Press and release on the same object would make a click, had the click assistant still been
    // there.
    events.Press(go, {0, 0});
    events.Release(go, {0, 0});
    EXPECT_EQ(Calls(), "");
}

} // namespace

namespace {

using namespace luatest;

// Builds whole objects from JSON, so components are found by type name and filled field by field,
// with no C++ code setting them up.
class SceneDataTest : public LuaComponentTest {
protected:
    void FixedFrame() { eng.RunFrame(engine::Time::fixedDeltaTime()); }
};

// Scenes and templates name the scene-bridge components by type and set their fields.
TEST_F(SceneDataTest, TemplatesBuildTheComponentsByTypeName) {
    Module("ui.events", kEvents);
    // This module offers new rather than newWith: it returns the object whose Update the
    // Tolvik.UpdateLBehaviour component calls.
    Module("game.counter",
           "return { new = function() return { Update = function(self) Record('tick') end } end }");
    // The id on the object is what {"ref": 1} points to, so the "self" value refers to the panel.
    // jsonStr is JSON text inside a JSON string, hence the escaped quotes, and must arrive as
    // {"obj":6}.
    nlohmann::json doc = nlohmann::json::parse(R"json({
        "name": "Panel", "id": 1,
        "components": [
            {"type": "LuaUpdateAssistant"},
            {"type": "LuaBehaviour", "fields": {
                "LuaScriptPath": "ui.events",
                "SerializedObjValues": [{"key": "self", "value": {"ref": 1}}],
                "SerializedValues": [{"key": "n", "jsonStr": "{\"obj\":6}"}]}},
            {"type": "Tolvik.UpdateLBehaviour", "fields": {"moduleName": "game.counter"}},
            {"type": "Tolvik.FirstAwakeLua", "fields": {"awakeScript": "Record('awake')", "startScript": ""}},
            {"type": "Engine.Collider", "fields": {"isTrigger": true}}
        ]})json");
    engine::GameObject* go = engine::FromJson(doc);
    auto* b = go->GetComponent<LuaBehaviour>();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->LuaScriptPath, "ui.events");
    ASSERT_EQ(b->SerializedValues.size(), 1u);
    EXPECT_EQ(b->SerializedValues[0].jsonStr, R"({"obj":6})");
    EXPECT_EQ(b->SerializedObjValues.at(0).value.Get(), go);
    EXPECT_TRUE(go->GetComponent<engine::Collider>()->isTrigger);
    FixedFrame();
    // Building the object logs newWith and awake. The frame then runs Update through the assistant
    // and tick through the counter module, in the order of the components. FixedUpdate is absent
    // since no assistant for it was added.
    EXPECT_EQ(Calls(), "newWith,awake,Update,tick");
    // The written tree has the LuaBehaviour at index 2, although it is second in the template:
    // another component is listed ahead of those from the template.
    EXPECT_EQ(engine::ToJson(*go)["components"][2]["fields"]["SerializedValues"][0]["jsonStr"],
              R"({"obj":6})");
}

} // namespace
