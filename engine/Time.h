// Frame time. Written by the frame loop; readable from any thread.
#pragma once

namespace engine {

class Time {
public:
    // Game time: follows the time scale (0 pauses it).
    static float deltaTime();
    static float time();
    static double timeAsDouble();
    // Unscaled time: follows the frame clock regardless of the time scale.
    static float unscaledDeltaTime();
    static float unscaledTime();
    // Real time since the engine started (the fake clock in tests, the wall clock in the player).
    static float realtimeSinceStartup();
    static int frameCount();
    static float fixedDeltaTime();
    static void setFixedDeltaTime(float seconds);
    static float timeScale();
    static void setTimeScale(float scale);
};

} // namespace engine
