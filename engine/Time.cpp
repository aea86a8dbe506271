#include "engine/Time.h"

#include "engine/detail/FrameState.h"

namespace engine {

namespace detail {
FrameState& State() {
    static FrameState state;
    return state;
}
} // namespace detail

using detail::State;

float Time::deltaTime() { return static_cast<float>(State().deltaTime.load()); }
float Time::time() { return static_cast<float>(State().time.load()); }
double Time::timeAsDouble() { return State().time.load(); }
float Time::unscaledDeltaTime() { return static_cast<float>(State().unscaledDeltaTime.load()); }
float Time::unscaledTime() { return static_cast<float>(State().unscaledTime.load()); }
float Time::realtimeSinceStartup() { return static_cast<float>(State().realTime.load()); }
int Time::frameCount() { return State().frameCount.load(); }
float Time::fixedDeltaTime() { return State().fixedDeltaTime.load(); }
void Time::setFixedDeltaTime(float seconds) {
    if (seconds > 0) State().fixedDeltaTime = seconds;
}
float Time::timeScale() { return State().timeScale.load(); }
void Time::setTimeScale(float scale) { State().timeScale = scale < 0 ? 0 : scale; }

} // namespace engine
