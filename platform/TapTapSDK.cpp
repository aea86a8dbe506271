#include "platform/TapTapSDK.h"

#include <deque>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "engine/Engine.h"
#include "engine/Time.h"

namespace platform {

std::string TapAccessToken::ToJson() const {
    return nlohmann::json{{"kid", kid},
                          {"access_token", accessToken},
                          {"token_type", tokenType},
                          {"mac_key", macKey},
                          {"mac_algorithm", macAlgorithm}}
        .dump();
}

std::string TapProfile::ToJson() const {
    return nlohmann::json{{"openid", openid}, {"unionid", unionid}, {"name", name}, {"avatar", avatar}}
        .dump();
}

namespace {

// Requests of one kind, paired with scripted outcomes in order. A request whose outcome is known
// is answered at the start of the first frame after the pairing.
template <class T>
class Channel {
public:
    using Handler = std::function<void(std::exception_ptr, const T&)>;
    struct Outcome {
        std::exception_ptr error;
        T value;
    };

    void Request(Handler done) {
        requests_.push_back({std::move(done), std::nullopt, 0});
        Pair();
    }
    void Script(Outcome outcome) {
        outcomes_.push_back(std::move(outcome));
        Pair();
    }
    int Pending() const { return static_cast<int>(requests_.size()); }
    void Clear() {
        requests_.clear();
        outcomes_.clear();
    }

    // Answers the requests that became due before this frame, oldest first. A handler that makes a
    // new request sees it answered on a later frame.
    void AnswerDue() {
        int frame = engine::Time::frameCount();
        while (!requests_.empty() && requests_.front().outcome && requests_.front().readyFrame < frame) {
            Waiting w = std::move(requests_.front());
            requests_.pop_front();
            if (w.done) w.done(w.outcome->error, w.outcome->value);
        }
    }

private:
    struct Waiting {
        Handler done;
        std::optional<Outcome> outcome;
        int readyFrame;
    };

    void Pair() {
        for (Waiting& w : requests_) {
            if (w.outcome) continue;
            if (outcomes_.empty()) return;
            w.outcome = std::move(outcomes_.front());
            w.readyFrame = engine::Time::frameCount();
            outcomes_.pop_front();
        }
    }

    std::deque<Waiting> requests_;
    std::deque<Outcome> outcomes_;
};

struct State {
    std::optional<TapConfig> config;
    Channel<TapAccessToken> logins;
    Channel<TapProfile> profiles;
    engine::Engine* hookEngine = nullptr;
    int hookId = 0;
    std::string loginClientId;
};

State& S() {
    static State state;
    return state;
}

void AnswerDue() {
    S().logins.AnswerDue();
    S().profiles.AnswerDue();
}

// The requests are answered from a frame-start hook of the live engine.
void EnsureHook() {
    if (!engine::Engine::Exists()) return;
    engine::Engine& current = engine::Engine::Current();
    if (S().hookEngine == &current) return;
    S().hookEngine = &current;
    S().hookId = current.AddHook(engine::FramePhase::FrameStart, &AnswerDue);
}

} // namespace

void TapTapSDK::Init(TapConfig config) { S().config = std::move(config); }
bool TapTapSDK::IsInitialized() { return S().config.has_value(); }
const TapConfig& TapTapSDK::Config() {
    static const TapConfig none;
    return S().config ? *S().config : none;
}

void TapLogin::Init(const std::string& clientId) { S().loginClientId = clientId; }
const std::string& TapLogin::ClientId() { return S().loginClientId; }

void TapLogin::Login(TokenHandler done) {
    EnsureHook();
    S().logins.Request(std::move(done));
}

void TapLogin::FetchProfile(ProfileHandler done) {
    EnsureHook();
    S().profiles.Request(std::move(done));
}

void TapTapScript::LoginSucceeds(TapAccessToken token) { S().logins.Script({nullptr, std::move(token)}); }
void TapTapScript::LoginFails(std::exception_ptr failure) { S().logins.Script({std::move(failure), {}}); }
void TapTapScript::ProfileSucceeds(TapProfile profile) { S().profiles.Script({nullptr, std::move(profile)}); }
void TapTapScript::ProfileFails(std::exception_ptr failure) { S().profiles.Script({std::move(failure), {}}); }
int TapTapScript::PendingLogins() { return S().logins.Pending(); }
int TapTapScript::PendingProfiles() { return S().profiles.Pending(); }

void TapTapScript::Reset() {
    State& s = S();
    if (s.hookEngine && engine::Engine::Exists() && &engine::Engine::Current() == s.hookEngine)
        s.hookEngine->RemoveHook(s.hookId);
    s.hookEngine = nullptr;
    s.hookId = 0;
    s.logins.Clear();
    s.profiles.Clear();
    s.config.reset();
    s.loginClientId.clear();
}

} // namespace platform
