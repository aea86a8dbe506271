// Internal: the frame clock and application state shared by Engine, Time and Application.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "engine/Application.h"

namespace engine::detail {

struct FrameState {
    std::atomic<double> time{0}, deltaTime{0}, unscaledTime{0}, unscaledDeltaTime{0}, realTime{0};
    std::atomic<int> frameCount{0};
    std::atomic<float> timeScale{1.0f}, fixedDeltaTime{0.02f};
    std::atomic<int> targetFrameRate{-1};
    std::atomic<bool> playing{false}, editor{false}, quitRequested{false};
    std::atomic<RuntimePlatform> platform{RuntimePlatform::LinuxPlayer};
    std::atomic<int> screenWidth{1280}, screenHeight{720};
    std::mutex pathMutex;
    std::string packagedDataPath, persistentDataPath, temporaryCachePath;
};

FrameState& State();

} // namespace engine::detail
