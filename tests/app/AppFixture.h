// Shared set-up of the app tests: the login stand-ins and the app services' static state reset
// around every test, and helpers to read what the hub played.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/AppManager.h"
#include "app/AppSettings.h"
#include "core/TolvikManager.h"
#include "engine/Audio.h"
#include "engine/GameObject.h"
#include "platform/AppleAuth.h"
#include "platform/TapTapSDK.h"

namespace apptest {

inline void ResetAppState() {
    AppManager::Reset();
    Tolvik::AppSettings::Reset();
    platform::TapTapScript::Reset();
    platform::AppleSignInScript::Reset();
}

// What a login callback received.
struct LoginResult {
    std::string uid, token, ext;
    friend bool operator==(const LoginResult&, const LoginResult&) = default;
};
inline std::ostream& operator<<(std::ostream& os, const LoginResult& r) {
    return os << "{" << r.uid << ", " << r.token << ", " << r.ext << "}";
}

// A callback that appends every result to `into`.
inline AppManager::SDKLoginCallBack Recorder(std::vector<LoginResult>& into) {
    return [&into](const std::string& uid, const std::string& token, const std::string& ext) {
        into.push_back({uid, token, ext});
    };
}

// The one-shots played on the hub's audio source.
inline const std::vector<engine::AudioSource::OneShot>& HubOneShots() {
    return Tolvik::TolvikManager::Instance()->GetGameObject().GetComponent<engine::AudioSource>()->OneShots();
}

} // namespace apptest
