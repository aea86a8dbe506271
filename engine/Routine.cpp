#include "engine/Routine.h"

#include "engine/Engine.h"
#include "engine/Time.h"

namespace engine {

Routine::promise_type::Suspend Routine::promise_type::await_transform(WaitForSeconds w) {
    until = Time::timeAsDouble() + w.seconds;
    return Set(WaitKind::Seconds);
}

Routine::promise_type::Suspend Routine::promise_type::await_transform(RoutineHandle h) {
    if (!Engine::Exists() || !Engine::Current().IsRoutineRunning(h)) return {true};
    waitRoutine = h.id;
    return Set(WaitKind::Routine);
}

} // namespace engine
