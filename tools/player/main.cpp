// The player: runs the framework headless on a content folder, printing the engine log.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <thread>
#include <unistd.h>

#include "engine/Debug.h"
#include "engine/Engine.h"
#include "tools/player/BootScene.h"
#include "tools/player/FrameworkBoot.h"
#include "tools/player/LuaBoot.h"
#include "tools/player/PlayerOptions.h"

namespace {

std::atomic<bool> g_interrupted{false};

void PrintLog(const std::string& condition, const std::string& stackTrace, engine::LogType type) {
    std::string line = std::string("[") + engine::LogTypeName(type) + "] " + condition;
    if (!stackTrace.empty() && type != engine::LogType::Log) line += "\n    at " + stackTrace;
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

std::string MakeWritableFolder() {
    auto base = std::filesystem::temp_directory_path() / "tolvik-player";
    std::filesystem::create_directories(base);
    for (int i = 0;; ++i) {
        auto dir = base / ("run-" + std::to_string(::getpid()) + "-" + std::to_string(i));
        if (std::filesystem::create_directory(dir)) return dir.string();
    }
}

}  // namespace

int main(int argc, char** argv) {
    player::PlayerOptions options;
    if (auto error = player::ParseOptions({argv + 1, argv + argc}, options)) {
        std::cerr << "player: " << *error << "\n" << player::Usage();
        return 2;
    }
    if (options.help) {
        std::cout << player::Usage();
        return 0;
    }
    std::error_code ec;
    if (!options.packagedDataPath.empty() && !std::filesystem::is_directory(options.packagedDataPath, ec)) {
        std::cerr << "player: packaged data folder '" << options.packagedDataPath << "' does not exist\n";
        return 2;
    }
    if (options.writableDataPath.empty()) options.writableDataPath = MakeWritableFolder();
    std::filesystem::create_directories(options.writableDataPath, ec);
    auto cache = std::filesystem::path(options.writableDataPath) / "cache";
    std::filesystem::create_directories(cache, ec);

    std::signal(SIGINT, [](int) { g_interrupted = true; });
    std::signal(SIGTERM, [](int) { g_interrupted = true; });

    int sink = engine::Debug::AddSink(PrintLog);
    int exitCode = 0;
    {
        engine::Engine::Config config;
        config.platform = options.platform;
        config.screenWidth = options.screenWidth;
        config.screenHeight = options.screenHeight;
        config.packagedDataPath = options.packagedDataPath.empty()
                                      ? std::string()
                                      : std::filesystem::absolute(options.packagedDataPath).string();
        config.persistentDataPath = std::filesystem::absolute(options.writableDataPath).string();
        config.temporaryCachePath = std::filesystem::absolute(cache).string();
        // Flat out, real time follows the frames, so time-based overlays read as at the frame rate.
        config.realClock = options.realtime;
        engine::Engine eng(config);
        engine::Application::setTargetFrameRate(options.frameRate);

        // The boot scene is build scene 0; its FirstScript brings up the framework services.
        engine::Scenes().SetBuildList({{player::kBootScenePath, player::BuildBootScene}});
        engine::Scenes().LoadScene(0);
        engine::Debug::Log("player: packaged data '" + config.packagedDataPath + "', writable data '" +
                           config.persistentDataPath + "', screen " + std::to_string(options.screenWidth) + "x" +
                           std::to_string(options.screenHeight));
        player::CopyEngineLog(config.persistentDataPath);

        using clock = std::chrono::steady_clock;
        auto next = clock::now();
        int frame = 0;
        bool started = false;
        while (!g_interrupted && !engine::Application::isQuitRequested() &&
               (options.frames == 0 || frame < options.frames)) {
            int fps = engine::Application::targetFrameRate() > 0 ? engine::Application::targetFrameRate()
                                                                  : options.frameRate;
            float delta = 1.0f / static_cast<float>(fps);
            eng.RunFrame(delta);
            ++frame;
            if (!started) {
                // The boot scene loaded at the end of the first frame: the hub it made shows the
                // overlays, and with bundle padding switched on the Lua host reads the content.
                started = true;
                player::ShowFrameworkOverlays();
                player::StartLua();
            }
            if (options.realtime) {
                next += std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(delta));
                std::this_thread::sleep_until(next);
            }
        }
        engine::Debug::Log(player::FrameworkSummary());
        engine::Debug::Log(player::LuaSummary());
        engine::Debug::Log("player: ran " + std::to_string(frame) + " frames" +
                           (engine::Application::isQuitRequested() ? " (quit)" : ""));
        if (g_interrupted) exitCode = 130;
    }
    engine::Debug::RemoveSink(sink);
    return exitCode;
}
