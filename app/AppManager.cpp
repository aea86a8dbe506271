#include "app/AppManager.h"

#include "core/TolvikManager.h"
#include "engine/Application.h"
#include "engine/Debug.h"
#include "platform/AppleAuth.h"
#include "platform/TapTapSDK.h"

std::unique_ptr<platform::AppleAuthManager> AppManager::_appleSignInManager;

void AppManager::Init() {
    if (!platform::AppleAuthManager::IsCurrentPlatformSupported()) return;
    _appleSignInManager =
        std::make_unique<platform::AppleAuthManager>(std::make_shared<platform::PayloadDeserializer>());
}

void AppManager::SetAudioScale(float scale) {
    audioScale = scale;
    Tolvik::TolvikManager::Instance()->audioButtonScale = scale;
}

void AppManager::playFightAudioEffect(const engine::Ref<engine::AudioClip>& clip, float localScale) {
    if (!(audioScale > 0)) return;
    if (!fightAudioEffect) return;
    if (!(localScale > 0)) return;
    if (!audioEffect) return;
    Tolvik::TolvikManager::Instance()->PlayOneShot(clip, audioScale * localScale);
}

void AppManager::Store(SDKLoginCallBack callBack) {
    sdkLoginCallBack = std::move(callBack);
    ++slotGeneration;
}

void AppManager::Deliver(const std::string& uid, const std::string& token, const std::string& ext) {
    // A copy: the callback may replace the slot while it runs.
    SDKLoginCallBack callBack = sdkLoginCallBack;
    uint64_t generation = slotGeneration;
    if (callBack) callBack(uid, token, ext);
    if (slotGeneration == generation) sdkLoginCallBack = nullptr;
}

void AppManager::FailTap(std::exception_ptr failure) {
    std::string message;
    try {
        std::rethrow_exception(failure);
    } catch (const platform::TapException& e) {
        engine::Debug::Log("encounter exception:" + std::to_string(e.code) + " message:" + e.message);
        if (e.code == platform::TapException::kCanceled) engine::Debug::Log("登录取消");
        Deliver("", "", e.message);
        return;
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = "unknown failure";
    }
    engine::Debug::LogError(message);
    Deliver("", "", message);
}

void AppManager::LoginByTap(SDKLoginCallBack callBack) {
    Store(std::move(callBack));
    engine::Debug::Log("准备Tap登录");
    platform::TapLogin::Login([](std::exception_ptr error, const platform::TapAccessToken& token) {
        if (error) return FailTap(error);
        platform::TapLogin::FetchProfile(
            [token](std::exception_ptr error, const platform::TapProfile& profile) {
                if (error) return FailTap(error);
                try {
                    Deliver(profile.openid, token.ToJson(), profile.ToJson());
                } catch (const std::exception& e) {
                    // The callback itself failed: it is not called again.
                    engine::Debug::LogError(e.what());
                }
            });
    });
}

void AppManager::SignInWithApple(SDKLoginCallBack callBack) {
    Store(std::move(callBack));
    if (!platform::AppleAuthManager::IsCurrentPlatformSupported()) {
        Deliver("", "", kAppleUnsupported);
        return;
    }
    // Init normally made the manager; a host that skipped it gets one here.
    if (!_appleSignInManager) Init();

    platform::AppleAuthLoginArgs args;
    args.options = platform::LoginOptions::IncludeFullName | platform::LoginOptions::IncludeEmail;
    _appleSignInManager->LoginWithAppleId(
        args,
        [](const platform::AppleIDCredential& credential) {
            std::string identityToken(credential.identityToken.begin(), credential.identityToken.end());
            std::string authorizationCode(credential.authorizationCode.begin(),
                                          credential.authorizationCode.end());
            Deliver(credential.user, identityToken, authorizationCode);
        },
        [](const platform::AppleError& error) {
            std::string text = "Sign in with Apple failed " +
                               platform::ToString(error.GetAuthorizationErrorCode()) + " " +
                               error.description;
            engine::Debug::LogWarning(text);
            Deliver("", "", text);
        });
}

void AppManager::UpdateAppleSignInManager() {
    if (_appleSignInManager) _appleSignInManager->Update();
}

void AppManager::QuitApplication() { engine::Application::Quit(); }

void AppManager::Reset() {
    audioEffect = true;
    audioScale = 1.0f;
    fightAudioEffect = true;
    sdkLoginCallBack = nullptr;
    ++slotGeneration;
    _appleSignInManager.reset();
}

#include "luabind/Class.h"
#include "luabind/LuaFunctionHandle.h"

LUABIND_REGISTER(AppManager) {
    luabind::Class<AppManager>("AppManager")
        .StaticField("audioEffect", &AppManager::audioEffect)
        .StaticField("audioScale", &AppManager::audioScale)
        .StaticField("fightAudioEffect", &AppManager::fightAudioEffect)
        .Static("Init", &AppManager::Init)
        .Static("SetPveAudioEffect", &AppManager::SetPveAudioEffect)
        .Static("SetAudioEffect", &AppManager::SetAudioEffect)
        .Static("SetAudioScale", &AppManager::SetAudioScale)
        .Static("playFightAudioEffect", &AppManager::playFightAudioEffect)
        .Static("LoginByTap", &AppManager::LoginByTap)
        .Static("SignInWithApple", &AppManager::SignInWithApple)
        .Static("UpdateAppleSignInManager", &AppManager::UpdateAppleSignInManager)
        .Static("QuitApplication", &AppManager::QuitApplication);
}
