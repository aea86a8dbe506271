// Stand-in for the TapTap SDK: bootstrap, login and profile fetch.
//
//   platform::TapTapSDK::Init({clientId, clientToken, serverUrl, platform::TapRegion::CN});
//   platform::TapLogin::Login([](std::exception_ptr error, const platform::TapAccessToken& token) {
//       if (error) ...;  // a platform::TapException (code, message) or any other failure
//   });
//
// Like the real SDK, every request answers later on the main thread: a request waits until its
// outcome is known and is then answered at the start of the next frame. The outcomes come from
// TapTapScript, which plays the TapTap service for tests and the headless player; a request with
// no scripted outcome stays pending until one is scripted.
//
// Answers come from a frame-start hook of the live engine; call TapTapScript::Reset() before a
// new engine takes over (tests do it in their set-up).
//
// The access token and the client token are secrets: this layer never writes them to the log.
// Main thread only.
#pragma once

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

namespace platform {

enum class TapRegion { CN = 0, Global = 1 };

struct TapConfig {
    std::string clientId;
    std::string clientToken; // secret
    std::string serverUrl;
    TapRegion region = TapRegion::CN;
};

// The token a login yields.
struct TapAccessToken {
    std::string kid;
    std::string accessToken; // secret
    std::string tokenType = "mac";
    std::string macKey; // secret
    std::string macAlgorithm = "hmac-sha-1";

    // The SDK's JSON form of the token.
    std::string ToJson() const;
};

// The player's public profile.
struct TapProfile {
    std::string openid;
    std::string unionid;
    std::string name;
    std::string avatar;

    // The SDK's JSON form of the profile.
    std::string ToJson() const;
};

// The SDK's own failure: an integer code and a message.
class TapException : public std::runtime_error {
public:
    // The player closed the login.
    static constexpr int kCanceled = 80002;

    TapException(int code, std::string message)
        : std::runtime_error(message), code(code), message(std::move(message)) {}
    int code;
    std::string message;
};

class TapTapSDK {
public:
    static void Init(TapConfig config);
    static bool IsInitialized();
    static const TapConfig& Config();
};

class TapLogin {
public:
    using TokenHandler = std::function<void(std::exception_ptr error, const TapAccessToken& token)>;
    using ProfileHandler = std::function<void(std::exception_ptr error, const TapProfile& profile)>;

    // Initialises the login module for the client `clientId`.
    static void Init(const std::string& clientId);
    // The client the login module was initialised for; empty before Init.
    static const std::string& ClientId();

    // Starts the login; `done` runs on a later frame with the token or the failure.
    static void Login(TokenHandler done);
    // Fetches the profile of the logged-in player; `done` runs on a later frame.
    static void FetchProfile(ProfileHandler done);
};

// Plays the TapTap service. Scripted outcomes are used by requests in the order they were
// scripted; each answers one request of its kind.
class TapTapScript {
public:
    static void LoginSucceeds(TapAccessToken token);
    static void LoginFails(std::exception_ptr failure);
    static void LoginFails(int code, const std::string& message) {
        LoginFails(std::make_exception_ptr(TapException(code, message)));
    }
    static void LoginCanceled(const std::string& message = "login canceled") {
        LoginFails(TapException::kCanceled, message);
    }
    static void ProfileSucceeds(TapProfile profile);
    static void ProfileFails(std::exception_ptr failure);

    // Requests still waiting for an outcome or for their frame.
    static int PendingLogins();
    static int PendingProfiles();
    // Forgets scripted outcomes, pending requests and the bootstrap.
    static void Reset();
};

} // namespace platform
