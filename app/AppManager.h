// App services for Lua: the player's login with TapTap or with Sign in with Apple, the global
// sound switches with the gate for fight sounds, and quitting.
//
//   AppManager::Init();                       // makes the Apple manager where the platform has it
//   AppManager::LoginByTap([](const std::string& uid, const std::string& token, const std::string& ext) {
//       // uid "" means failure; ext then carries the failure text
//   });
//   AppManager::playFightAudioEffect(clip, 0.8f);  // plays at audioScale * 0.8 when every switch allows
//
// The login slot holds one callback: each login stores its own, replacing a pending one, and each
// result goes to whatever the slot holds when it arrives (nothing: dropped); the callback that got
// a result is then cleared. Every login ends with exactly one delivery. TapTap results arrive on
// the main thread from the SDK; Sign in with Apple results only from inside
// UpdateAppleSignInManager, which Lua calls each frame while one is pending. Tokens are never
// logged. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/Audio.h"

namespace platform {
class AppleAuthManager;
}

class AppManager {
public:
    // Every login result reaches Lua through this: uid, token, ext.
    using SDKLoginCallBack =
        std::function<void(const std::string& uid, const std::string& token, const std::string& ext)>;

    static constexpr const char* kAppleUnsupported = "当前设备不支持Apple登录";

    // Effect sounds on.
    static inline bool audioEffect = true;
    // Volume scale of fight sounds; SetAudioScale also copies it to the buttons.
    static inline float audioScale = 1.0f;
    // Fight sounds on.
    static inline bool fightAudioEffect = true;

    // Creates the Sign in with Apple manager where the platform supports it; otherwise nothing.
    static void Init();

    static void SetPveAudioEffect(bool enable) { fightAudioEffect = enable; }
    static void SetAudioEffect(bool enable) { audioEffect = enable; }
    // Sets audioScale and the hub's audioButtonScale.
    static void SetAudioScale(float scale);
    // Plays `clip` on the hub at audioScale * localScale, only when audioScale > 0, fightAudioEffect,
    // localScale > 0 and audioEffect all hold.
    static void playFightAudioEffect(const engine::Ref<engine::AudioClip>& clip, float localScale);

    static void LoginByTap(SDKLoginCallBack callBack);
    static void SignInWithApple(SDKLoginCallBack callBack);
    // Runs the Apple manager's update, which delivers pending Sign in with Apple results.
    static void UpdateAppleSignInManager();

    static void QuitApplication();

    // Back to the state at process start: switches on, scale 1, no pending callback, no Apple
    // manager. For hosts that start the framework over, and for tests.
    static void Reset();

private:
    // Stores the callback of a new login, replacing any pending one.
    static void Store(SDKLoginCallBack callBack);
    // Calls the callback the slot holds (if any) and then clears it, unless the call stored a new
    // one (a login started from inside the callback keeps its own). A throwing callback is left in
    // the slot and its exception goes to the caller.
    static void Deliver(const std::string& uid, const std::string& token, const std::string& ext);
    static void FailTap(std::exception_ptr failure);

    static inline SDKLoginCallBack sdkLoginCallBack;
    static inline uint64_t slotGeneration = 0; // counts the callbacks stored
    static std::unique_ptr<platform::AppleAuthManager> _appleSignInManager;
};
