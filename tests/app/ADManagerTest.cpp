// The advertising facade: its account values and first-frame log lines, the enabled flag and
// playAD from Lua, and advert reports reaching the Lua callback at the end of their frame.
#include <gtest/gtest.h>

#include "AppFixture.h"
#include "app/ADManager.h"
#include "engine/Component.h"
#include "engine/Scene.h"
#include "tests/lua/LuaFixture.h"

namespace {

using namespace apptest;
using Tolvik::ADManager;
using Tolvik::TolvikADPlayStatus;

// Raises an advert report from its Update and counts, in its LateUpdate, the reports Lua has seen.
class AdReporter : public engine::Component {
    ENGINE_OBJECT(AdReporter, "Tests.AdReporter", engine::Component)
public:
    std::function<int()> seen;
    // -1 marks "not recorded yet", because 0 is a valid count and the one the test expects.
    int seenInLateUpdate = -1;
    // Cleared by the first Update, so the component reports once however many frames run.
    bool raise = true;

protected:
    void Update() override {
        if (!raise) return;
        raise = false;
        ADManager::Instance()->callLuaAdCallback(TolvikADPlayStatus::AD_PLAY_START, "placement-1");
    }
    void LateUpdate() override {
        // LateUpdate follows Update within a frame, so this first reading shows whether the report
        // reached Lua before the frame's end. Later frames leave it alone.
        if (seenInLateUpdate < 0) seenInLateUpdate = seen();
    }
};

// Runs each test on the Lua fixture with the app state reset before and after it, so that settings
// changed by one test do not carry over to the next.
class ADManagerTest : public luatest::LuaTest {
protected:
    void SetUp() override {
        LuaTest::SetUp();
        ResetAppState();
        PackFixture();
    }
    void TearDown() override {
        ResetAppState();
        LuaTest::TearDown();
    }
    int AdCalls() { return static_cast<int>(Eval("#App.adCalls").AsInteger()); }
};

TEST_F(ADManagerTest, AccountValuesAndTheFirstFrameLog) {
    ADManager* ads = ADManager::Instance();
    EXPECT_EQ(ads->GetGameObject().GetName(), "Tolvik.ADManager (Singleton)");
    EXPECT_EQ(ads->GetGameObject().GetScene(), &engine::Scenes().PersistentScene());
    // The account values are checked by shape, not content: lengths, and for the key only
    // lower-case hexadecimal digits.
    EXPECT_EQ(ads->appId.size(), 4u);
    EXPECT_EQ(ads->appKey.size(), 16u);
    EXPECT_EQ(ads->appKey.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(ads->adRewardId.size(), 11u);
    EXPECT_EQ(ads->luaFuncName, "adLuaCallback");
    EXPECT_FALSE(ads->IsEnableAD());

    Frames(3);
    EXPECT_EQ(Infos("AD appId: " + ads->appId), 1);
    EXPECT_EQ(Infos("AD appRewardId: " + ads->adRewardId), 1);
    // The id and reward id are logged, but the key must not occur in any log entry.
    for (const auto& e : log.Entries())
        EXPECT_EQ(e.condition.find(ads->appKey), std::string::npos) << e.condition;
}

TEST_F(ADManagerTest, AccountValuesComeFromTheSettings) {
    // The settings are written before Instance() is called, and the manager is then expected to
    // carry them.
    Tolvik::AppSettings::Get().adAppId = "9001";
    Tolvik::AppSettings::Get().adAppKey = "00112233445566ff";
    Tolvik::AppSettings::Get().adRewardId = "reward-0001";
    ADManager* ads = ADManager::Instance();
    EXPECT_EQ(ads->appId, "9001");
    EXPECT_EQ(ads->appKey, "00112233445566ff");
    EXPECT_EQ(ads->adRewardId, "reward-0001");
}

TEST_F(ADManagerTest, EnabledFlagAndPlayFromLua) {
    log.Clear();
    EXPECT_TRUE(Lua()
                    .DoString(R"lua(
        local ads = Tolvik.ADManager.Instance
        assert(ads.IsEnableAD == false)
        ads.IsEnableAD = true
        for _, t in ipairs({ -1, 0, 1, 7 }) do ads:playAD(t) end
        ads:Dispose()
        return ads.IsEnableAD)lua")
                    .at(0)
                    .AsBool());
    EXPECT_TRUE(ADManager::Instance()->IsEnableAD());
    Frames(2);
    EXPECT_EQ(AdCalls(), 0);
    EXPECT_EQ(Errors() + Warnings() + Exceptions(), 0);
}

TEST_F(ADManagerTest, ReportsReachLuaAtTheEndOfTheirFrame) {
    Lua(); // AppMain registers "adLuaCallback"
    auto* reporter = engine::GameObject::Create("reporter")->AddComponent<AdReporter>();
    reporter->seen = [this] { return AdCalls(); };
    // One frame covers the whole path: Update raises the report, LateUpdate still counts 0 calls,
    // and the count is 1 once the frame has ended.
    eng.RunFrame(0.016f);
    EXPECT_EQ(reporter->seenInLateUpdate, 0);
    ASSERT_EQ(AdCalls(), 1);
    EXPECT_EQ(Eval("App.adCalls[1].status").AsInteger(), 5);
    // The text given with the report, "placement-1", does not reach Lua; the callback gets an
    // empty string.
    EXPECT_EQ(Eval("App.adCalls[1].text").AsString(), "");

    // Every status, as its integer.
    for (int s = 0; s <= 5; ++s)
        ADManager::Instance()->callLuaAdCallback(static_cast<TolvikADPlayStatus>(s), "p");
    // The six new reports wait for the end of the next frame, so the count stays at 1 here and
    // becomes 1 + 6 = 7 after it.
    EXPECT_EQ(AdCalls(), 1);
    eng.RunFrame(0.016f);
    ASSERT_EQ(AdCalls(), 7);
    // Lua tables start at 1 and entry 1 is the earlier report, so status 0 sits at index 2 and
    // status 5 at index 7. This also checks that the reports keep their order.
    for (int s = 0; s <= 5; ++s)
        EXPECT_EQ(Eval("App.adCalls[" + std::to_string(s + 2) + "].status").AsInteger(), s);
}

TEST_F(ADManagerTest, AReportWithoutARegisteredFunctionIsDropped) {
    // Lua() comes first because starting it registers the callback that is then removed.
    Lua().RemoveLuaFunction("adLuaCallback");
    log.Clear();
    ADManager::Instance()->callLuaAdCallback(TolvikADPlayStatus::AD_PLAY_FINSH, "p");
    Frames(2);
    EXPECT_EQ(AdCalls(), 0);
    EXPECT_EQ(Errors() + Exceptions(), 0);
}

TEST_F(ADManagerTest, ALuaErrorInTheCallbackIsLogged) {
    // Adding a function under the registered name puts the failing one in place of AppMain's.
    Lua().DoString(
        R"lua(Tolvik.LuaManager.Instance:AddLuaFunction("adLuaCallback", function() error("ad script broke") end))lua");
    ADManager::Instance()->callLuaAdCallback(TolvikADPlayStatus::AD_PLAY_ERROR, "p");
    Frames(1);
    // The Lua error must surface as one logged exception and not escape from the frame.
    EXPECT_EQ(Exceptions("ad script broke"), 1);
}

} // namespace
