// The app services as Lua sees them, with the real VM and the test content's AppMain.
#include <gtest/gtest.h>

#include "AppFixture.h"
#include "engine/Application.h"
#include "tests/lua/LuaFixture.h"

namespace {

using namespace apptest;
using platform::AppleSignInScript;
using platform::TapTapScript;

// Drives AppManager through Lua chunks, with the app state reset around each test so that
// switches, scales and prepared login answers start afresh.
class AppManagerLuaTest : public luatest::LuaTest {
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
    // The chunk has to return a boolean as its first value; a failed assert inside it raises a Lua
    // error instead.
    bool Check(const std::string& chunk) { return Lua().DoString(chunk).at(0).AsBool(); }
    void RunFrames(int n) {
        for (int i = 0; i < n; ++i)
            eng.RunFrame(0.1f);
    }
};

TEST_F(AppManagerLuaTest, SwitchesAreFieldsAndDirectScaleWritesSkipTheButtons) {
    EXPECT_TRUE(Check(R"lua(
        assert(AppManager.audioEffect == true and AppManager.fightAudioEffect == true)
        assert(AppManager.audioScale == 1)
        AppManager.SetAudioScale(0.5)
        AppManager.audioScale = 0.25
        AppManager.SetAudioEffect(false)
        AppManager.SetPveAudioEffect(false)
        return AppManager.audioEffect == false and AppManager.fightAudioEffect == false)lua"));
    // SetAudioScale(0.5) changed the hub's button scale too, while the later direct write of 0.25
    // changed only the field. The two values therefore differ.
    EXPECT_EQ(AppManager::audioScale, 0.25f);
    EXPECT_EQ(Hub().audioButtonScale, 0.5f);
    EXPECT_FALSE(AppManager::audioEffect);
}

TEST_F(AppManagerLuaTest, FightSoundFromLua) {
    // Lua is handed the address of this local, so the clip has to outlive the chunks that play it.
    engine::AudioClip clip("boom");
    Lua().LuaEnv()->Globals().Set("clip", &clip);
    Lua().DoString("AppManager.SetAudioScale(0.5) AppManager.playFightAudioEffect(clip, 0.8)");
    ASSERT_EQ(HubOneShots().size(), 1u);
    // The played volume is the call's scale times the global one: 0.8 * 0.5 = 0.4.
    EXPECT_FLOAT_EQ(HubOneShots()[0].volumeScale, 0.4f);
    Lua().DoString("AppManager.fightAudioEffect = false AppManager.playFightAudioEffect(clip, 0.8)");
    // With the fight switch off the second call plays nothing, so the count stays at 1.
    EXPECT_EQ(HubOneShots().size(), 1u);
}

TEST_F(AppManagerLuaTest, TapLoginReachesTheLuaCallback) {
    // Both answers are prepared before the login starts: first the access token, then the profile
    // that supplies the uid and name.
    TapTapScript::LoginSucceeds({"kid", "at", "mac", "mk", "hmac-sha-1"});
    TapTapScript::ProfileSucceeds({"open-1", "u", "Ann", ""});
    Lua().DoString(R"lua(
        Login = {}
        AppManager.LoginByTap(function(uid, token, ext)
            Login[#Login + 1] = { uid = uid, token = token, ext = ext }
        end))lua");
    RunFrames(2);
    // The token and ext arrive as JSON text, so the chunk decodes them before comparing fields.
    EXPECT_TRUE(Check(R"lua(
        local cjson = require "cjson"
        local r = Login[1]
        return #Login == 1 and r.uid == "open-1" and cjson.decode(r.token).access_token == "at"
            and cjson.decode(r.ext).name == "Ann")lua"));
}

TEST_F(AppManagerLuaTest, ALuaErrorInTheCallbackIsLoggedOnce) {
    TapTapScript::LoginSucceeds({});
    TapTapScript::ProfileSucceeds({"open-1", "", "", ""});
    Lua().DoString(R"lua(
        Calls = 0
        AppManager.LoginByTap(function() Calls = Calls + 1; error("script broke") end))lua");
    // More frames than the login needs, to show that a callback that failed is not called again.
    RunFrames(3);
    EXPECT_EQ(Eval("Calls").AsInteger(), 1);
    EXPECT_EQ(Errors("script broke"), 1);
}

TEST_F(AppManagerLuaTest, NilCallbackAndAppleFromLua) {
    TapTapScript::LoginSucceeds({});
    TapTapScript::ProfileSucceeds({});
    Lua().DoString("AppManager.LoginByTap(nil)");
    RunFrames(2);
    // No profile request is left waiting, so the login ran its course although there was no
    // callback to tell.
    EXPECT_EQ(TapTapScript::PendingProfiles(), 0);

    // Unsupported device: the answer comes inside the call.
    EXPECT_TRUE(Check(R"lua(
        local got
        AppManager.SignInWithApple(function(uid, token, ext) got = { uid, token, ext } end)
        return got[1] == "" and got[2] == "" and got[3] == "当前设备不支持Apple登录")lua"));

    // On iOS the answer comes from the update that Lua calls each frame.
    engine::Application::setPlatform(engine::RuntimePlatform::IPhonePlayer);
    // The callback stores its result in a global, because a local would be gone when the later
    // chunk reads it. Init runs after the platform is switched to iOS.
    Lua().DoString(R"lua(
        AppManager.Init()
        AppManager.SignInWithApple(function(uid, token, ext) Apple = { uid, token, ext } end))lua");
    // The identity token is given as bytes and must reach Lua as the string "tok". The callback's
    // result is read only after UpdateAppleSignInManager has run.
    AppleSignInScript::Succeed({"apple-1", {'t', 'o', 'k'}, {'c'}, "", ""});
    EXPECT_TRUE(
        Check("AppManager.UpdateAppleSignInManager() return Apple[1] == 'apple-1' and Apple[2] == 'tok'"));
}

TEST_F(AppManagerLuaTest, QuitFromLua) {
    Lua().DoString("AppManager.QuitApplication()");
    // Only the request flag is checked, so the test process itself keeps running.
    EXPECT_TRUE(engine::Application::isQuitRequested());
}

} // namespace
