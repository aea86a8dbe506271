#include "engine/Component.h"

#include "engine/Engine.h"
#include "engine/Transform.h"

namespace engine {

Component::~Component() {
    // Normally the engine has already unhooked the component; this covers objects freed with
    // their owner while still registered (for example at teardown).
    if (Engine::Exists()) {
        if (callbacksEnabled_) Engine::Current().OnComponentDisabled(this);
        Engine::Current().StopRoutines(this);
    }
}

Transform& Component::GetTransform() const { return gameObject_->GetTransform(); }

void Component::SetName(std::string name) { gameObject_->SetName(std::move(name)); }

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (!gameObject_ || !gameObject_->ActiveInHierarchy() || destroyed_) return;
    Engine& engine = Engine::Current();
    if (enabled && !callbacksEnabled_) {
        callbacksEnabled_ = true;
        engine.OnComponentEnabled(this);
        Engine::Guard([this] { OnEnable(); }, GetType().FullName() + ".OnEnable");
    } else if (!enabled && callbacksEnabled_) {
        callbacksEnabled_ = false;
        engine.OnComponentDisabled(this);
        Engine::Guard([this] { OnDisable(); }, GetType().FullName() + ".OnDisable");
    }
}

RoutineHandle Component::StartRoutine(Routine routine) {
    return Engine::Current().StartRoutine(this, std::move(routine));
}

void Component::StopRoutine(RoutineHandle handle) { Engine::Current().StopRoutine(handle); }

void Component::StopAllRoutines() { Engine::Current().StopRoutines(this); }

void Component::Invoke(std::function<void()> action, float delaySeconds) {
    Engine::Current().Invoke(this, std::move(action), delaySeconds);
}

} // namespace engine
