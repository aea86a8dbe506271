#include "platform/AppleAuth.h"

#include <map>
#include <nlohmann/json.hpp>

#include "engine/Application.h"

namespace platform {

namespace {

struct State {
    int nextId = 1;
    std::map<int, AppleAuthManager*> managers;
    std::deque<int> unanswered; // manager ids, one per unanswered login, oldest first
    std::vector<AppleAuthLoginArgs> logins;
};

State& S() {
    static State state;
    return state;
}

std::vector<uint8_t> BytesOf(const std::string& text) { return {text.begin(), text.end()}; }
std::string TextOf(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

} // namespace

std::string ToString(AuthorizationErrorCode code) {
    switch (code) {
    case AuthorizationErrorCode::Unknown:
        return "Unknown";
    case AuthorizationErrorCode::Canceled:
        return "Canceled";
    case AuthorizationErrorCode::InvalidResponse:
        return "InvalidResponse";
    case AuthorizationErrorCode::NotHandled:
        return "NotHandled";
    case AuthorizationErrorCode::Failed:
        return "Failed";
    }
    return std::to_string(static_cast<int>(code));
}

PayloadDeserializer::Response PayloadDeserializer::Deserialize(const std::string& payload) const {
    Response r;
    try {
        nlohmann::json j = nlohmann::json::parse(payload);
        if (j.contains("error")) {
            const nlohmann::json& e = j.at("error");
            r.error = AppleError{static_cast<AuthorizationErrorCode>(e.value("code", 1000)),
                                 e.value("description", "")};
            return r;
        }
        AppleIDCredential c;
        c.user = j.at("user").get<std::string>();
        c.identityToken = BytesOf(j.value("identityToken", ""));
        c.authorizationCode = BytesOf(j.value("authorizationCode", ""));
        c.email = j.value("email", "");
        c.fullName = j.value("fullName", "");
        r.credential = std::move(c);
    } catch (const nlohmann::json::exception& e) {
        r.error = AppleError{AuthorizationErrorCode::InvalidResponse,
                             std::string("unreadable payload: ") + e.what()};
    }
    return r;
}

bool AppleAuthManager::IsCurrentPlatformSupported() {
    return engine::Application::platform() == engine::RuntimePlatform::IPhonePlayer;
}

AppleAuthManager::AppleAuthManager(std::shared_ptr<PayloadDeserializer> deserializer)
    : deserializer_(deserializer ? std::move(deserializer) : std::make_shared<PayloadDeserializer>()),
      id_(S().nextId++) {
    S().managers[id_] = this;
}

AppleAuthManager::~AppleAuthManager() { S().managers.erase(id_); }

void AppleAuthManager::LoginWithAppleId(const AppleAuthLoginArgs& args, CredentialHandler onSuccess,
                                        ErrorHandler onError) {
    S().logins.push_back(args);
    unanswered_.push_back({std::move(onSuccess), std::move(onError)});
    S().unanswered.push_back(id_);
}

void AppleAuthManager::Update() {
    // Answers that arrive while a handler runs wait for the next update.
    std::deque<std::pair<Request, std::string>> due;
    due.swap(answered_);
    while (!due.empty()) {
        auto [request, payload] = std::move(due.front());
        due.pop_front();
        PayloadDeserializer::Response r = deserializer_->Deserialize(payload);
        if (r.credential) {
            if (request.onSuccess) request.onSuccess(*r.credential);
        } else if (request.onError) {
            request.onError(r.error.value_or(AppleError{}));
        }
    }
}

void AppleSignInScript::Answer(std::string payload) {
    State& s = S();
    while (!s.unanswered.empty()) {
        int id = s.unanswered.front();
        s.unanswered.pop_front();
        auto it = s.managers.find(id);
        if (it == s.managers.end() || it->second->unanswered_.empty()) continue; // its manager is gone
        AppleAuthManager& m = *it->second;
        m.answered_.emplace_back(std::move(m.unanswered_.front()), std::move(payload));
        m.unanswered_.pop_front();
        return;
    }
}

void AppleSignInScript::Succeed(const AppleIDCredential& c) {
    Answer(nlohmann::json{{"user", c.user},
                          {"identityToken", TextOf(c.identityToken)},
                          {"authorizationCode", TextOf(c.authorizationCode)},
                          {"email", c.email},
                          {"fullName", c.fullName}}
               .dump());
}

void AppleSignInScript::Fail(AuthorizationErrorCode code, const std::string& description) {
    Answer(
        nlohmann::json{{"error", {{"code", static_cast<int>(code)}, {"description", description}}}}.dump());
}

const std::vector<AppleAuthLoginArgs>& AppleSignInScript::Logins() { return S().logins; }

int AppleSignInScript::Unanswered() {
    int n = 0;
    for (const auto& [id, m] : S().managers)
        n += static_cast<int>(m->unanswered_.size());
    return n;
}

void AppleSignInScript::Reset() {
    State& s = S();
    s.unanswered.clear();
    s.logins.clear();
    for (auto& [id, m] : s.managers) {
        m->unanswered_.clear();
        m->answered_.clear();
    }
}

} // namespace platform
