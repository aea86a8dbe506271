// The factory-bound components: module kinds and factories, the binding and its clearing, the
// guarded instance calls of LBehaviour and its update variants, and FirstAwakeLua.
#include "lua/LBehaviour.h"

#include "LuaComponentFixture.h"
#include "lua/AllUpdateLBehaviour.h"
#include "lua/FirstAwakeLua.h"
#include "lua/FixedUpdateLBehaviour.h"
#include "lua/LateUpdateLBehaviour.h"
#include "lua/OnEnableLBehaviour.h"
#include "lua/UpdateLBehaviour.h"

#include <gtest/gtest.h>

namespace {

using namespace luatest;
using luabind::LuaTableHandle;
using Tolvik::LBehaviour;

// An instance that records every function the components call, with the value of "comp".
constexpr const char* kInstance = R"lua(
local Inst = {}
for _, key in ipairs({"OnBind", "Start", "OnDestroy", "Update", "FixedUpdate", "LateUpdate", "OnEnable", "OnDisable"}) do
    Inst[key] = function(self) Record(key .. (self.comp and "" or "(no comp)")) end
end
local M = {}
function M.new() Record("new"); Last = setmetatable({}, {__index = Inst}); return Last end
function M.New() Record("New"); return {} end
return M)lua";

class LBehaviourTest : public LuaComponentTest {
protected:
    template <class T>
    T* Make(const std::string& module) {
        engine::GameObject* go = Inactive("Bound");
        auto* c = go->AddComponent<T>();
        c->moduleName = module;
        go->SetActive(true);
        return c;
    }
    // Runs one frame of exactly one fixed step.
    void FixedFrame() { eng.RunFrame(engine::Time::fixedDeltaTime()); }
};

TEST_F(LBehaviourTest, TheBindingFollowsTheEngineOrderAndIsClearedAtDestruction) {
    Module("game.rec", kInstance);
    auto* c = Make<Tolvik::OnEnableLBehaviour>("  game.rec\t"); // the name is trimmed
    EXPECT_EQ(Calls(), "new,OnBind,OnEnable") << "\"new\" wins over \"New\"";
    EXPECT_EQ(Eval("Last.comp").As<engine::Component*>(), c);
    Frame();
    c->GetGameObject().SetActive(false);
    engine::Object::Destroy(&c->GetGameObject());
    Frame();
    EXPECT_EQ(Calls(), "new,OnBind,OnEnable,Start,OnDisable,OnDestroy");
    EXPECT_TRUE(Eval("Last.comp").IsNil()) << "\"comp\" is cleared after OnDestroy";
    EXPECT_EQ(Errors() + Exceptions(), 0);
}

TEST_F(LBehaviourTest, ModuleKindsAndFactories) {
    // Each module leaves the table it hands over as the instance in Inst (nil when none).
    struct Case {
        const char* name;
        const char* source;
        bool bound;
    };
    const Case cases[] = {
        {"m.New", "return { New = function() Inst = {}; return Inst end }", true},
        {"m.plain", "Inst = {}; return Inst", true}, // the module table is the instance
        {"m.func", "return function() Inst = {}; return Inst end", true},
        {"m.nilFactory", "return { new = function() return nil end }", false},
        {"m.number", "return 42", false},
        {"m.nothing", "return nil", false},
        {"m.stringFactory", "return function() return 'x' end", false},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        Module(tc.name, tc.source);
        Lua().DoString("Inst = nil");
        auto* c = Make<LBehaviour>(tc.name);
        if (tc.bound) {
            EXPECT_EQ(Eval("Inst.comp").As<engine::Component*>(), c);
        } else {
            EXPECT_TRUE(Eval("Inst").IsNil());
        }
        Frame();
        engine::Object::Destroy(&c->GetGameObject());
        Frame();
        if (tc.bound) {
            EXPECT_TRUE(Eval("Inst.comp").IsNil());
        }
    }
    EXPECT_EQ(Errors() + Exceptions(), 0) << "no binding is no message";
}

TEST_F(LBehaviourTest, TheModuleNameIsANameNeverCode) {
    for (const char* name : {R"(game."quoted")", "game.it's", R"(game\back)"}) {
        SCOPED_TRACE(name);
        Module(name, kInstance);
        ClearCalls();
        Make<LBehaviour>(name);
        EXPECT_EQ(Calls(), "new,OnBind");
    }
    EXPECT_EQ(Exceptions(), 0);
    Make<LBehaviour>("game.config') .. (function() Injected = 1 end)() .. ('");
    EXPECT_TRUE(Eval("Injected").IsNil());
    EXPECT_EQ(Exceptions("not found"), 1);
}

TEST_F(LBehaviourTest, AfterTheEnvironmentIsGoneItLogsOnceAndSkipsLua) {
    // A persistent component outlives the environment it was bound in (an engine reset).
    Module("game.rec", kInstance);
    auto* all = Make<Tolvik::AllUpdateLBehaviour>("game.rec");
    auto* enable = Make<Tolvik::OnEnableLBehaviour>("game.rec");
    for (LBehaviour* c : {static_cast<LBehaviour*>(all), static_cast<LBehaviour*>(enable)})
        engine::DontDestroyOnLoad(&c->GetGameObject());
    FixedFrame();
    log.Clear();
    Tolvik::LuaManager::DoDispose();
    for (int i = 0; i < 3; ++i)
        FixedFrame();
    enable->GetGameObject().SetActive(false);
    enable->GetGameObject().SetActive(true);
    EXPECT_EQ(Errors(luabind::kEnvironmentDisposed), 2) << "once for each component";
    engine::Object::Destroy(&all->GetGameObject());
    engine::Object::Destroy(&enable->GetGameObject());
    Frame();
    EXPECT_EQ(Exceptions(), 0) << "the destroy callbacks do not throw";
    EXPECT_EQ(Errors(), 2);
}

TEST_F(LBehaviourTest, ABlankNameTouchesNoLuaEnvironment) {
    auto* c = Make<Tolvik::UpdateLBehaviour>(" \t ");
    Frames(2);
    engine::Object::Destroy(&c->GetGameObject());
    Frame();
    EXPECT_EQ(engine::Scenes().FindObjectOfType<Tolvik::LuaManager>(), nullptr);
    EXPECT_EQ(Errors() + Exceptions(), 0);
}

TEST_F(LBehaviourTest, InstanceFunctionsAreGuardedAndCalledAgainEachTime) {
    Module("game.faulty", R"lua(
        return { new = function() return {
            OnBind = function() error("OnBind failed") end,
            Start = function() error("Start failed") end,
            Update = function() error("Update failed") end,
            OnDestroy = function() error("OnDestroy failed") end } end })lua");
    auto* c = Make<Tolvik::UpdateLBehaviour>("game.faulty");
    EXPECT_EQ(Errors("OnBind failed"), 1);
    Frames(3);
    EXPECT_EQ(Errors("Start failed"), 1);
    EXPECT_EQ(Errors("Update failed"), 3) << "one error per frame, and it keeps running";
    engine::Object::Destroy(&c->GetGameObject());
    Frame();
    EXPECT_EQ(Errors("OnDestroy failed"), 1);
    EXPECT_EQ(Exceptions(), 0) << "nothing escaped to the engine";
}

TEST_F(LBehaviourTest, MissingFunctionsCallNothing) {
    Module("game.empty", "return { new = function() return {} end }");
    Make<Tolvik::UpdateLBehaviour>("game.empty");
    Make<Tolvik::AllUpdateLBehaviour>("game.empty");
    Make<Tolvik::OnEnableLBehaviour>("game.empty");
    Frames(3);
    EXPECT_TRUE(log.Entries().size() == static_cast<size_t>(Infos()));
    EXPECT_EQ(Errors() + Warnings() + Exceptions(), 0);
}

TEST_F(LBehaviourTest, TheUpdateVariantsCallTheirFunctions) {
    Module("game.rec", kInstance);
    struct Case {
        std::function<LBehaviour*()> make;
        const char* calls;
    };
    const Case cases[] = {
        {[&] { return Make<Tolvik::UpdateLBehaviour>("game.rec"); }, "new,OnBind,Start,Update"},
        {[&] { return Make<Tolvik::FixedUpdateLBehaviour>("game.rec"); }, "new,OnBind,Start,FixedUpdate"},
        {[&] { return Make<Tolvik::LateUpdateLBehaviour>("game.rec"); }, "new,OnBind,Start,LateUpdate"},
        {[&] { return Make<Tolvik::AllUpdateLBehaviour>("game.rec"); },
         "new,OnBind,Start,FixedUpdate,Update,LateUpdate"},
        {[&] { return Make<LBehaviour>("game.rec"); }, "new,OnBind,Start"},
    };
    for (const Case& tc : cases) {
        ClearCalls();
        LBehaviour* c = tc.make();
        FixedFrame();
        EXPECT_EQ(Calls(), tc.calls);
        engine::Object::Destroy(&c->GetGameObject());
        FixedFrame();
    }
}

TEST_F(LBehaviourTest, FunctionsAreReadOnceAtBinding) {
    Module("game.once", R"lua(
        return { new = function()
            local inst = { Update = function() Record("Update") end }
            Once = inst
            return inst end })lua");
    Make<Tolvik::AllUpdateLBehaviour>("game.once");
    Lua().DoString("Once.Update = nil; Once.LateUpdate = function() Record('Late') end");
    FixedFrame();
    EXPECT_EQ(Calls(), "Update") << "a removed function is still called, an added one is not";
}

TEST_F(LBehaviourTest, RequireAndFactoryErrorsReachTheEngine) {
    Module("game.badFactory", "return { new = function() error('factory failed') end }");
    Make<LBehaviour>("game.badFactory");
    Make<LBehaviour>("game.absent");
    EXPECT_EQ(Exceptions("factory failed"), 1);
    EXPECT_EQ(Exceptions("module 'game.absent' not found"), 1);
    Frame();
    EXPECT_EQ(Exceptions(), 2);
}

TEST_F(LBehaviourTest, BindAgainOverwritesWithoutClearing) {
    Module("game.rec", kInstance);
    auto* c = Make<LBehaviour>("game.rec");
    LuaTableHandle first = Eval("Last").AsTable();
    LuaTableHandle second = Lua().NewTable();
    c->Bind(second);
    EXPECT_EQ(first.Get<engine::Component*>("comp"), c) << "the first instance is left as it was";
    EXPECT_EQ(second.Get<engine::Component*>("comp"), c);
    engine::Object::Destroy(&c->GetGameObject());
    Frame();
    EXPECT_TRUE(first.Get("comp").Truthy());
}

TEST_F(LBehaviourTest, FirstAwakeLuaRunsItsTexts) {
    // The awake text starts the Lua environment.
    engine::GameObject* go = Inactive("First");
    auto* first = go->AddComponent<Tolvik::FirstAwakeLua>();
    first->awakeScript = "Woke = (Woke or 0) + 1";
    first->startScript = "Started = (Started or 0) + 1";
    go->SetActive(true);
    EXPECT_NE(engine::Scenes().FindObjectOfType<Tolvik::LuaManager>(), nullptr);
    EXPECT_EQ(Eval("Woke").AsInteger(), 1);
    EXPECT_TRUE(Eval("Started").IsNil());
    Frames(2);
    EXPECT_EQ(Eval("Started").AsInteger(), 1);

    // A blank awake text: only the start text runs, in the first frame.
    engine::GameObject* second = Inactive("Second");
    auto* onlyStart = second->AddComponent<Tolvik::FirstAwakeLua>();
    onlyStart->awakeScript = "  \n";
    onlyStart->startScript = "Started = Started + 10";
    second->SetActive(true);
    EXPECT_EQ(Eval("Woke").AsInteger(), 1);
    Frame();
    EXPECT_EQ(Eval("Started").AsInteger(), 11);

    // Errors are not caught.
    engine::GameObject* third = Inactive("Third");
    third->AddComponent<Tolvik::FirstAwakeLua>()->awakeScript = "error('awake failed')";
    third->SetActive(true);
    EXPECT_EQ(Exceptions("awake failed"), 1);
}

} // namespace
