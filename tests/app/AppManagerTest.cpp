// The app services in C++: the fight-sound gate, the login slot with the TapTap and Sign in with
// Apple stand-ins answering on later frames, quitting, and the version endpoints.
#include <gtest/gtest.h>

#include <stdexcept>

#include "AppFixture.h"
#include "app/AppVersion.h"
#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/Engine.h"

namespace {

using namespace apptest;
using platform::AppleSignInScript;
using platform::AuthorizationErrorCode;
using platform::TapTapScript;

// AppManager is used through static members, so a switch, scale or login callback set by one test
// would still be there in the next; ResetAppState therefore runs on both sides of every test. The
// engine, log capture, clip and results are ordinary members, and each test gets new ones.
class AppManagerTest : public ::testing::Test {
protected:
    void SetUp() override { ResetAppState(); }
    void TearDown() override { ResetAppState(); }

    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            eng.RunFrame(0.1f);
    }
    // The access token and the MAC key hold texts found nowhere else, so a search of the log for
    // them shows whether a credential was written there.
    static platform::TapAccessToken Token() {
        return {"kid-1", "at-secret", "mac", "mk-secret", "hmac-sha-1"};
    }
    static platform::TapProfile Profile() { return {"open-42", "union-7", "Ann", "https://img/a.png"}; }
    // Must come before Init or SignInWithApple, since the platform decides whether Apple login is
    // offered or refused on the spot.
    void UseIPhone() { engine::Application::setPlatform(engine::RuntimePlatform::IPhonePlayer); }

    engine::Engine eng;
    engine::LogCapture log;
    engine::AudioClip clip{"hit"};
    // Filled through Recorder, one element per callback call, so its size also shows a callback
    // that ran twice. A failed login leaves uid and token empty and carries its message in ext.
    std::vector<LoginResult> results;
};

TEST_F(AppManagerTest, FreshSwitchesAreOnAtFullScale) {
    EXPECT_TRUE(AppManager::audioEffect);
    EXPECT_TRUE(AppManager::fightAudioEffect);
    EXPECT_EQ(AppManager::audioScale, 1.0f);
    AppManager::SetAudioEffect(false);
    AppManager::SetPveAudioEffect(false);
    EXPECT_FALSE(AppManager::audioEffect);
    EXPECT_FALSE(AppManager::fightAudioEffect);
}

TEST_F(AppManagerTest, FightSoundGate) {
    struct Case {
        float audioScale, localScale;
        bool fight, effect;
        float played; // < 0: nothing plays
    };
    // The volume is the product of both scales: 0.5 * 0.8 plays at 0.4 and 1.0 * 0.95 at 0.95. A
    // zero or negative value in either scale keeps the clip silent, and so does either switch
    // being off, whatever the scales are.
    const Case cases[] = {
        {0.5f, 0.8f, true, true, 0.4f}, {1.0f, 0.95f, true, true, 0.95f}, {0.0f, 0.8f, true, true, -1},
        {0.5f, 0.0f, true, true, -1},   {-1.0f, 0.8f, true, true, -1},    {0.5f, -0.5f, true, true, -1},
        {0.5f, 0.8f, false, true, -1},  {0.5f, 0.8f, true, false, -1},
    };
    for (const Case& c : cases) {
        // The one-shots pile up on the hub's audio source, so without this the size check would
        // also count the sounds of earlier cases.
        Tolvik::TolvikManager::Instance()
            ->GetGameObject()
            .GetComponent<engine::AudioSource>()
            ->ClearOneShots();
        AppManager::audioScale = c.audioScale;
        AppManager::fightAudioEffect = c.fight;
        AppManager::audioEffect = c.effect;
        AppManager::playFightAudioEffect(&clip, c.localScale);
        SCOPED_TRACE(testing::Message()
                     << c.audioScale << " " << c.localScale << " " << c.fight << " " << c.effect);
        if (c.played < 0) {
            EXPECT_TRUE(HubOneShots().empty());
        } else {
            ASSERT_EQ(HubOneShots().size(), 1u);
            EXPECT_FLOAT_EQ(HubOneShots()[0].volumeScale, c.played);
            EXPECT_EQ(HubOneShots()[0].clipName, "hit");
        }
    }
}

// One call has to update two places: the scale the fight sounds use and the button scale that
// TolvikManager holds. Zero is stored like any other value and then mutes the fight sounds through
// the gate.
TEST_F(AppManagerTest, SetAudioScaleReachesTheButtons) {
    AppManager::SetAudioScale(0.25f);
    EXPECT_EQ(AppManager::audioScale, 0.25f);
    EXPECT_EQ(Tolvik::TolvikManager::Instance()->audioButtonScale, 0.25f);
    AppManager::SetAudioScale(0);
    EXPECT_EQ(Tolvik::TolvikManager::Instance()->audioButtonScale, 0.0f);
    AppManager::playFightAudioEffect(&clip, 1.0f);
    EXPECT_TRUE(HubOneShots().empty());
}

// Follows a login through both steps: the first frame takes the token and asks for the profile,
// the second delivers openid, token JSON and profile JSON together. Nothing may be delivered in
// between, because the uid comes from the profile.
TEST_F(AppManagerTest, TapLoginDeliversOpenidTokenAndProfileOnLaterFrames) {
    TapTapScript::LoginSucceeds(Token());
    TapTapScript::ProfileSucceeds(Profile());
    AppManager::LoginByTap(Recorder(results));
    EXPECT_TRUE(log.Contains(engine::LogType::Log, "准备Tap登录"));
    EXPECT_TRUE(results.empty());
    Frames(1); // the token arrives; the profile is asked for
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(TapTapScript::PendingProfiles(), 1);
    Frames(1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].uid, "open-42");
    EXPECT_EQ(results[0].token, Token().ToJson());
    EXPECT_EQ(results[0].ext, Profile().ToJson());
    EXPECT_NE(results[0].token.find("\"access_token\":\"at-secret\""), std::string::npos);
    // Extra frames after the delivery would expose a second call of the same callback.
    Frames(3);
    EXPECT_EQ(results.size(), 1u);
    // No token reaches the log.
    for (const auto& e : log.Entries()) {
        EXPECT_EQ(e.condition.find("at-secret"), std::string::npos) << e.condition;
        EXPECT_EQ(e.condition.find("mk-secret"), std::string::npos) << e.condition;
    }
}

// With no answer scripted the request stays pending over any of the three frames, without a
// failure or a timeout. Once the answers are there, the usual two frames finish it.
TEST_F(AppManagerTest, TapLoginWaitsForTheService) {
    AppManager::LoginByTap(Recorder(results));
    Frames(3);
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(TapTapScript::PendingLogins(), 1);
    TapTapScript::LoginSucceeds(Token());
    TapTapScript::ProfileSucceeds(Profile());
    Frames(2);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].uid, "open-42");
}

TEST_F(AppManagerTest, TapLoginCancelledByThePlayer) {
    TapTapScript::LoginCanceled("user closed the page");
    AppManager::LoginByTap(Recorder(results));
    Frames(1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (LoginResult{"", "", "user closed the page"}));
    auto entries = log.Entries();
    // Stops the test here if lines are missing; with fewer than two entries, size() - 2 below
    // would wrap round to a huge index.
    ASSERT_GE(entries.size(), 3u);
    // Order matters: the general exception line comes first and the cancel line is the last one.
    // Both are plain log lines, since a player closing the page is not an error.
    EXPECT_EQ(entries[entries.size() - 2].condition,
              "encounter exception:80002 message:user closed the page");
    EXPECT_EQ(entries[entries.size() - 2].type, engine::LogType::Log);
    EXPECT_EQ(entries.back().condition, "登录取消");
    EXPECT_EQ(entries.back().type, engine::LogType::Log);
    // A cancelled login must end the chain before the profile step.
    EXPECT_EQ(TapTapScript::PendingProfiles(), 0);
}

TEST_F(AppManagerTest, TapErrorsAndOtherFailuresOfEitherStep) {
    // A TapTap error of the profile fetch: logged with its code only, no cancel line.
    TapTapScript::LoginSucceeds(Token());
    TapTapScript::ProfileFails(std::make_exception_ptr(platform::TapException(500, "server busy")));
    AppManager::LoginByTap(Recorder(results));
    // Two frames are needed, because the login succeeds in the first and the profile fetch fails
    // in the second. The login failure further down needs just one.
    Frames(2);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (LoginResult{"", "", "server busy"}));
    EXPECT_TRUE(log.Contains(engine::LogType::Log, "encounter exception:500 message:server busy"));
    EXPECT_FALSE(log.Contains(engine::LogType::Log, "登录取消"));

    // Any other failure: its text at error level.
    results.clear();
    TapTapScript::LoginFails(std::make_exception_ptr(std::runtime_error("network unreachable")));
    AppManager::LoginByTap(Recorder(results));
    Frames(1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (LoginResult{"", "", "network unreachable"}));
    EXPECT_EQ(log.Count(engine::LogType::Error, "network unreachable"), 1);
}

// A callback that throws runs inside the login's own error handling, where a failure is normally
// reported through the callback. It must not be told of its own exception: the text goes to the
// log once at error level, and the count stays at 1.
TEST_F(AppManagerTest, AFailingCallbackIsLoggedAndNotCalledAgain) {
    int calls = 0;
    TapTapScript::LoginSucceeds(Token());
    TapTapScript::ProfileSucceeds(Profile());
    AppManager::LoginByTap([&](const std::string&, const std::string&, const std::string&) {
        ++calls;
        throw std::runtime_error("callback broke");
    });
    Frames(4);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(log.Count(engine::LogType::Error, "callback broke"), 1);
    EXPECT_EQ(log.Count(engine::LogType::Exception), 0);
}

// A null callback is allowed: both steps still run to their end, leaving no pending request, and
// calling nothing must not raise an error.
TEST_F(AppManagerTest, TapLoginWithoutCallbackCompletesAndDrops) {
    TapTapScript::LoginSucceeds(Token());
    TapTapScript::ProfileSucceeds(Profile());
    AppManager::LoginByTap(nullptr);
    Frames(3);
    EXPECT_EQ(TapTapScript::PendingLogins(), 0);
    EXPECT_EQ(TapTapScript::PendingProfiles(), 0);
    EXPECT_EQ(log.Count(engine::LogType::Error) + log.Count(engine::LogType::Exception), 0);
}

TEST_F(AppManagerTest, AppleOnAnUnsupportedDeviceAnswersAtOnce) {
    AppManager::Init(); // Linux: no manager
    AppManager::SignInWithApple(Recorder(results));
    // No frame and no update has run yet, so the refusal is delivered inside SignInWithApple
    // itself. A caller must be ready for its callback before the call returns.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (LoginResult{"", "", "当前设备不支持Apple登录"}));
    EXPECT_TRUE(AppleSignInScript::Logins().empty());
    AppManager::UpdateAppleSignInManager(); // no manager: nothing
}

TEST_F(AppManagerTest, AppleSuccessIsDeliveredOnlyFromTheUpdate) {
    UseIPhone();
    AppManager::Init();
    AppManager::SignInWithApple(Recorder(results));
    ASSERT_EQ(AppleSignInScript::Logins().size(), 1u);
    const platform::AppleAuthLoginArgs& args = AppleSignInScript::Logins()[0];
    EXPECT_EQ(static_cast<int>(args.options), 3);
    EXPECT_FALSE(args.nonce.has_value());
    EXPECT_FALSE(args.state.has_value());

    // The identity token and the authorization code arrive as byte arrays and are delivered as
    // text: the bytes i, d, ., t become "id.t" in token, and the code goes to ext. The e-mail and
    // the name are not passed on.
    AppleSignInScript::Succeed({"apple-user", {'i', 'd', '.', 't'}, {'c', 'o', 'd', 'e'}, "a@b.c", "Ann"});
    // Engine frames alone do not deliver the answer; it waits until UpdateAppleSignInManager is
    // called.
    Frames(2);
    EXPECT_TRUE(results.empty());
    AppManager::UpdateAppleSignInManager();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (LoginResult{"apple-user", "id.t", "code"}));
    AppManager::UpdateAppleSignInManager();
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(AppManagerTest, AppleErrorsNameTheirCode) {
    UseIPhone();
    AppManager::Init();
    const std::pair<AuthorizationErrorCode, const char*> codes[] = {
        {AuthorizationErrorCode::Unknown, "Unknown"},
        {AuthorizationErrorCode::Canceled, "Canceled"},
        {AuthorizationErrorCode::InvalidResponse, "InvalidResponse"},
        {AuthorizationErrorCode::NotHandled, "NotHandled"},
        {AuthorizationErrorCode::Failed, "Failed"},
    };
    // One manager serves all five attempts, each filling the callback slot again. Canceled, for
    // example, gives "Sign in with Apple failed Canceled the reason", both as ext and as a
    // warning.
    for (const auto& [code, name] : codes) {
        results.clear();
        AppManager::SignInWithApple(Recorder(results));
        AppleSignInScript::Fail(code, "the reason");
        AppManager::UpdateAppleSignInManager();
        std::string text = std::string("Sign in with Apple failed ") + name + " the reason";
        ASSERT_EQ(results.size(), 1u) << name;
        EXPECT_EQ(results[0], (LoginResult{"", "", text}));
        // The log is not cleared between rounds, but the count can still be 1 because every code
        // makes a different text.
        EXPECT_EQ(log.Count(engine::LogType::Warning, text), 1);
    }
}

// SignInWithApple makes the manager itself if Init has not run, and the later update must reach
// that same manager.
TEST_F(AppManagerTest, SignInWithoutInitMakesTheManager) {
    UseIPhone();
    AppManager::SignInWithApple(Recorder(results));
    AppleSignInScript::Succeed({"u", {'t'}, {'c'}, "", ""});
    AppManager::UpdateAppleSignInManager();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].uid, "u");
}

// Both services share one callback slot. The Apple call replaces the waiting Tap callback, so the
// Tap result goes to the Apple recorder and empties the slot; the Apple answer then finds no
// callback, and the Tap recorder hears nothing.
TEST_F(AppManagerTest, AppleStartedWhileTapIsPendingTakesTheTapResult) {
    UseIPhone();
    AppManager::Init();
    std::vector<LoginResult> tap, apple;
    AppManager::LoginByTap(Recorder(tap));
    AppManager::SignInWithApple(Recorder(apple));
    TapTapScript::LoginSucceeds(Token());
    TapTapScript::ProfileSucceeds(Profile());
    Frames(2);
    ASSERT_EQ(apple.size(), 1u);
    EXPECT_EQ(apple[0].uid, "open-42");
    AppleSignInScript::Succeed({"apple-user", {'t'}, {'c'}, "", ""});
    AppManager::UpdateAppleSignInManager();
    EXPECT_EQ(apple.size(), 1u); // the slot was empty: dropped
    EXPECT_TRUE(tap.empty());
}

// The slot has to be emptied before the callback is called. If it were cleared afterwards, the
// callback stored by the retry would be wiped and its result lost.
TEST_F(AppManagerTest, ALoginStartedFromTheCallbackKeepsItsOwnCallback) {
    std::vector<LoginResult> retry;
    TapTapScript::LoginCanceled("closed");
    AppManager::LoginByTap([&](const std::string& uid, const std::string&, const std::string& ext) {
        results.push_back({uid, "", ext});
        AppManager::LoginByTap(Recorder(retry)); // try again
    });
    Frames(1);
    ASSERT_EQ(results.size(), 1u);
    TapTapScript::LoginSucceeds(Token());
    TapTapScript::ProfileSucceeds(Profile());
    Frames(2);
    EXPECT_EQ(results.size(), 1u);
    ASSERT_EQ(retry.size(), 1u);
    EXPECT_EQ(retry[0].uid, "open-42");
}

TEST_F(AppManagerTest, QuitAsksTheEngine) {
    EXPECT_FALSE(engine::Application::isQuitRequested());
    AppManager::QuitApplication();
    EXPECT_TRUE(engine::Application::isQuitRequested());
}

TEST_F(AppManagerTest, VersionEndpoints) {
    EXPECT_EQ(AppVersion::mainUrl(), "http://127.0.0.1:18080/hello/");
    EXPECT_EQ(AppVersion::checkVersionUrl(), "http://127.0.0.1:18080/hello/getUsers");
    // The host is read from the settings on each call, so a change takes effect at once, while
    // port and path stay the same.
    Tolvik::AppSettings::Get().versionServiceHost = "version.example.test";
    EXPECT_EQ(AppVersion::checkVersionUrl(), "http://version.example.test:18080/hello/getUsers");
}

} // namespace
