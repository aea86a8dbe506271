// Stand-in for the Sign in with Apple plugin: the platform-support test, the login with an Apple
// ID and the per-frame update that delivers its results.
//
//   if (platform::AppleAuthManager::IsCurrentPlatformSupported()) {
//       auto manager = std::make_unique<platform::AppleAuthManager>(
//           std::make_shared<platform::PayloadDeserializer>());
//       manager->LoginWithAppleId({platform::LoginOptions::IncludeFullName | platform::LoginOptions::IncludeEmail},
//                                 onCredential, onError);
//       manager->Update();  // each frame: runs the handlers of the answers that arrived
//   }
//
// The native side answers with a JSON payload, which the manager's deserializer reads into a
// credential or an error. Handlers run only inside Update. AppleSignInScript plays the native side
// for tests and the headless player. Credentials are secrets: nothing here logs them. Main thread
// only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

enum class LoginOptions : int { None = 0, IncludeFullName = 1, IncludeEmail = 2 };
constexpr LoginOptions operator|(LoginOptions a, LoginOptions b) {
    return static_cast<LoginOptions>(static_cast<int>(a) | static_cast<int>(b));
}

enum class AuthorizationErrorCode : int {
    Unknown = 1000,
    Canceled = 1001,
    InvalidResponse = 1002,
    NotHandled = 1003,
    Failed = 1004,
};

// The name of a code ("Canceled"); a code outside the list gives its number.
std::string ToString(AuthorizationErrorCode code);

struct AppleAuthLoginArgs {
    LoginOptions options = LoginOptions::None;
    std::optional<std::string> nonce;
    std::optional<std::string> state;
};

struct AppleIDCredential {
    std::string user;
    std::vector<uint8_t> identityToken;     // secret
    std::vector<uint8_t> authorizationCode; // secret
    std::string email;
    std::string fullName;
};

struct AppleError {
    AuthorizationErrorCode code = AuthorizationErrorCode::Unknown;
    std::string description;
    // The code as the plugin reports it.
    AuthorizationErrorCode GetAuthorizationErrorCode() const { return code; }
};

// Reads the native side's payloads. A payload is a JSON object with either "error" ({"code",
// "description"}) or the credential fields "user", "identityToken", "authorizationCode", "email",
// "fullName" (the two tokens as text, taken byte for byte).
class PayloadDeserializer {
public:
    virtual ~PayloadDeserializer() = default;
    struct Response {
        std::optional<AppleIDCredential> credential;
        std::optional<AppleError> error;
    };
    // A payload that cannot be read gives an error with AuthorizationErrorCode::InvalidResponse.
    virtual Response Deserialize(const std::string& payload) const;
};

class AppleAuthManager {
public:
    using CredentialHandler = std::function<void(const AppleIDCredential&)>;
    using ErrorHandler = std::function<void(const AppleError&)>;

    // Sign in with Apple exists on iOS only.
    static bool IsCurrentPlatformSupported();

    explicit AppleAuthManager(std::shared_ptr<PayloadDeserializer> deserializer);
    ~AppleAuthManager();
    AppleAuthManager(const AppleAuthManager&) = delete;
    AppleAuthManager& operator=(const AppleAuthManager&) = delete;

    // Starts a login; the handlers run inside a later Update, once the native side answered.
    void LoginWithAppleId(const AppleAuthLoginArgs& args, CredentialHandler onSuccess, ErrorHandler onError);
    // Runs the handlers of every request answered so far, oldest first.
    void Update();

private:
    struct Request {
        CredentialHandler onSuccess;
        ErrorHandler onError;
    };
    friend class AppleSignInScript;
    std::shared_ptr<PayloadDeserializer> deserializer_;
    std::deque<Request> unanswered_;                       // oldest first
    std::deque<std::pair<Request, std::string>> answered_; // with the payload, oldest first
    int id_;
};

// Plays the native side. Answers go to the oldest unanswered login of any live manager, in order.
class AppleSignInScript {
public:
    static void Answer(std::string payload);
    static void Succeed(const AppleIDCredential& credential);
    static void Fail(AuthorizationErrorCode code, const std::string& description);

    // The arguments of the logins started so far, oldest first.
    static const std::vector<AppleAuthLoginArgs>& Logins();
    // Logins not answered yet.
    static int Unanswered();
    static void Reset();
};

} // namespace platform
