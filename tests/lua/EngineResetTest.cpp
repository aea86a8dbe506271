// The engine reset: Reset's frame routine and scene load, TryDoReset's clean-up call and the
// disposal of the Lua host, the bundle manager and the reset manager, and a fresh environment after.
#include "LuaComponentFixture.h"
#include "engine/AssetBundle.h"
#include "engine/Object.h"
#include "lua/EngineResetManager.h"
#include "resources/AssetBundleManager.h"
#include "resources/BundleManager.h"

#include <gtest/gtest.h>

namespace {

using namespace luatest;
using Tolvik::BundleManager;
using Tolvik::LuaManager;

class EngineResetTest : public LuaComponentTest {
protected:
    int bootLoads = 0;
    int gameLoads = 0;

    void SetUp() override {
        LuaComponentTest::SetUp();
        EngineResetManager::doing = false;
        EngineResetManager::resetSceneIndex = 0;
        engine::Scenes().SetBuildList({{"Scenes/Boot.scene", [this](engine::Scene&) { ++bootLoads; }},
                                       {"Scenes/Game.scene", [this](engine::Scene&) { ++gameLoads; }}});
    }
    void TearDown() override {
        EngineResetManager::doing = false;
        EngineResetManager::resetSceneIndex = 0;
        engine::AssetBundle::SetAsyncFrames(1);
        LuaComponentTest::TearDown();
    }
    // The information-level lines that contain `text`, in order.
    std::vector<std::string> InfoLines(const std::string& text) const {
        std::vector<std::string> out;
        for (const auto& e : log.Entries())
            if (e.type == engine::LogType::Log && e.condition.find(text) != std::string::npos)
                out.push_back(e.condition);
        return out;
    }
};

TEST_F(EngineResetTest, ResetReloadsTheBootSceneAndTryDoResetRebuildsLua) {
    engine::Scenes().LoadScene(1);
    Frame();
    LuaManager* first = &Lua();
    BundleManager* bundles = BundleManager::Instance();
    std::shared_ptr<luabind::LuaEnvironment> oldEnv = first->LuaEnv();
    ASSERT_EQ(Infos("AppMain: hello, fixture"), 1);

    EngineResetManager::Instance()->Reset();
    EXPECT_TRUE(EngineResetManager::doing) << "set by the routine's first step";
    EXPECT_TRUE(engine::Scenes().HasPendingLoad()) << "nothing to wait for: the load is asked at once";
    EXPECT_EQ(bootLoads, 0);
    Frame();
    EXPECT_EQ(bootLoads, 1) << "the bundle manager could be disposed: no wait";
    EXPECT_EQ(engine::Scenes().GetActiveScene().GetBuildIndex(), 0);
    EXPECT_EQ(&Lua(), first) << "Lua and the bundle manager are persistent: they survive the scene load";

    log.Clear();
    EngineResetManager::TryDoReset();
    EXPECT_FALSE(EngineResetManager::doing);
    EXPECT_TRUE(oldEnv->IsDisposed());
    EXPECT_EQ(Infos("AppMain: EngineBeforeDispose"), 1) << "the registered clean-up function ran first";
    EXPECT_EQ(InfoLines(" Dispose!"),
              (std::vector<std::string>{"'Tolvik.LuaManager (Singleton) Dispose!",
                                        "'Tolvik.AssetBundleManager (Singleton) Dispose!",
                                        "'EngineResetManager (Singleton) Dispose!"}));
    std::vector<engine::LogCapture::Entry> entries = log.Entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().condition, "Engine Reset Success!");
    EXPECT_EQ(entries.back().type, engine::LogType::Log);

    // The next accesses build a fresh host, which runs AppMain again, and a fresh bundle manager.
    LuaManager& second = LuaTest::Lua();
    EXPECT_NE(second.LuaEnv(), oldEnv);
    EXPECT_EQ(Infos("AppMain: hello, fixture"), 1);
    EXPECT_NE(BundleManager::Instance(), bundles);
    Frame();
    EXPECT_EQ(Errors() + Exceptions(), 0);
}

TEST_F(EngineResetTest, RepeatedResetsLeaveTheObjectCountUnchanged) {
    // One full reset: the routine's scene load, the disposals, and a fresh host and bundle manager.
    auto reset = [this] {
        EngineResetManager::Instance()->Reset();
        Frame();
        EngineResetManager::TryDoReset();
        Lua();
        BundleManager::Instance();
        Frame();
    };
    reset();
    const size_t live = engine::ObjectDB::LiveCount();
    for (int i = 0; i < 5; ++i)
        reset();
    EXPECT_EQ(engine::ObjectDB::LiveCount(), live);
    EXPECT_EQ(Infos("Engine Reset Success!"), 6);
    EXPECT_EQ(Errors() + Exceptions(), 0);
}

TEST_F(EngineResetTest, TryDoResetWithoutAResetChangesNothing) {
    LuaManager* lua = &Lua();
    BundleManager* bundles = BundleManager::Instance();
    log.Clear();
    EngineResetManager::TryDoReset();
    EXPECT_EQ(&Lua(), lua);
    EXPECT_EQ(BundleManager::Instance(), bundles);
    EXPECT_FALSE(lua->LuaEnv()->IsDisposed());
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(EngineResetTest, ResetTwiceStartsOneRoutine) {
    // A busy bundle manager keeps the routine waiting, so it can be counted.
    engine::AssetBundle::SetAsyncFrames(10);
    auto request = BundleManager::Instance()->LoadBundleAsync("data", false);
    EngineResetManager* reset = EngineResetManager::Instance();
    size_t before = eng.RoutineCount();
    reset->Reset();
    reset->Reset();
    Lua().DoString("EngineResetManager.Instance:Reset()"); // Lua reaches it too
    EXPECT_EQ(eng.RoutineCount(), before + 1);
    Frames(3);
    EXPECT_EQ(bootLoads, 1);
    EXPECT_TRUE(Eval("EngineResetManager.doing").AsBool());
}

TEST_F(EngineResetTest, ABusyBundleManagerDelaysTheSceneLoadByExactlyOneFrame) {
    engine::Scenes().LoadScene(1);
    Frame();
    engine::AssetBundle::SetAsyncFrames(10);
    BundleManager* bundles = BundleManager::Instance();
    auto request = bundles->LoadBundleAsync("data", false);
    ASSERT_FALSE(bundles->CanDispose());
    EngineResetManager::resetSceneIndex = 1;
    EngineResetManager::Instance()->Reset();
    EXPECT_FALSE(engine::Scenes().HasPendingLoad()) << "waiting";
    Frame(); // the routine goes on in this frame's routine step; the load lands at its end
    EXPECT_EQ(gameLoads, 2);
    EXPECT_FALSE(bundles->CanDispose()) << "it did not wait for the bundle manager";
    Frames(3);
    EXPECT_EQ(gameLoads, 2);
}

TEST_F(EngineResetTest, AFailingOrMissingCleanUpFunctionDoesNotStopTheReset) {
    // Failing: logged at error level, the disposals still run.
    Lua().DoString(R"lua(Tolvik.LuaManager.Instance:AddLuaFunction("EngineBeforeDispose", function()
        error("clean-up failed") end))lua");
    EngineResetManager::doing = true;
    EngineResetManager::TryDoReset();
    EXPECT_EQ(Errors("clean-up failed"), 1);
    EXPECT_EQ(Infos("Engine Reset Success!"), 1);
    EXPECT_FALSE(EngineResetManager::doing);

    // Missing: the disposals run without it (the fresh host registers AppMain's; remove it).
    LuaTest::Lua().RemoveLuaFunction("EngineBeforeDispose");
    EngineResetManager::doing = true;
    EngineResetManager::TryDoReset();
    EXPECT_EQ(Infos("Engine Reset Success!"), 2);
    EXPECT_EQ(Infos("'Tolvik.LuaManager (Singleton) Dispose!"), 2);
    EXPECT_EQ(Infos("AppMain: EngineBeforeDispose"), 0);
    EXPECT_EQ(Errors(), 1);
}

TEST_F(EngineResetTest, TryDoResetFromLuaIsRefusedBeforeAnyCleanUp) {
    LuaManager* lua = &Lua();
    std::shared_ptr<luabind::LuaEnvironment> env = lua->LuaEnv();
    BundleManager* bundles = BundleManager::Instance();
    EngineResetManager::doing = true;
    log.Clear();
    luabind::LuaValues r = Lua().DoString("return pcall(EngineResetManager.TryDoReset)");
    EXPECT_FALSE(r[0].AsBool());
    EXPECT_NE(r[1].AsString().find("while Lua code is running"), std::string::npos) << r[1].AsString();
    EXPECT_TRUE(EngineResetManager::doing) << "nothing changed";
    EXPECT_FALSE(env->IsDisposed());
    EXPECT_EQ(Infos("AppMain: EngineBeforeDispose"), 0) << "no clean-up ran";
    EXPECT_EQ(BundleManager::Instance(), bundles);
    EXPECT_TRUE(lua->GetLuaFunction("EngineBeforeDispose"));

    // Outside Lua the same reset goes through.
    EngineResetManager::TryDoReset();
    EXPECT_TRUE(env->IsDisposed());
    EXPECT_FALSE(EngineResetManager::doing);
    EXPECT_EQ(Infos("AppMain: EngineBeforeDispose"), 1);
    EXPECT_EQ(Infos("Engine Reset Success!"), 1);
}

} // namespace
