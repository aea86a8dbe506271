// The player: runs the framework headless on a content folder, printing the engine log.
#include "app/BootPackageCheck.h"
#include "app/BootSettings.h"
#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/File.h"
#include "resources/ScriptKey.h"
#include "tools/player/BootPresses.h"
#include "tools/player/BootScene.h"
#include "tools/player/FrameworkBoot.h"
#include "tools/player/LuaBoot.h"
#include "tools/player/PlayerOptions.h"
#include "tools/player/StopSignals.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Errors, assertions and exceptions to standard error, the other lines to standard output.
void PrintLog(const std::string& condition, const std::string& stackTrace, engine::LogType type) {
    std::string line = std::string("[") + engine::LogTypeName(type) + "] " + condition;
    if (!stackTrace.empty() && type != engine::LogType::Log) line += "\n    at " + stackTrace;
    const bool error = type == engine::LogType::Error || type == engine::LogType::Assert ||
                       type == engine::LogType::Exception;
    FILE* stream = error ? stderr : stdout;
    std::fprintf(stream, "%s\n", line.c_str());
    std::fflush(stream);
}

// The folders the player makes for its run and removes at its end: a fresh writable data folder
// under the system's temporary folder when none is given, else the cache folder inside the given
// one when it was not there.
class RunFolders {
public:
    explicit RunFolders(std::string& writable) {
        std::error_code ec;
        if (writable.empty()) {
            base_ = fs::temp_directory_path(ec) / "tolvik-player";
            fs::create_directories(base_, ec);
            for (int i = 0; i < kMaxRuns && !ec; ++i) {
                fs::path dir = base_ / ("run-" + std::to_string(::getpid()) + "-" + std::to_string(i));
                if (fs::create_directory(dir, ec)) {
                    made_ = dir;
                    break;
                }
            }
            if (made_.empty()) {
                error_ = "cannot make a temporary writable data folder under '" + base_.string() + "'" +
                         (ec ? ": " + ec.message() : "");
                return;
            }
            writable = made_.string();
        }
        fs::create_directories(writable, ec);
        if (ec) {
            error_ = "cannot make the writable data folder '" + writable + "': " + ec.message();
            return;
        }
        cache_ = fs::path(writable) / "cache";
        if (made_.empty() && !fs::exists(cache_, ec)) madeCache_ = true;
        fs::create_directories(cache_, ec);
        if (ec) error_ = "cannot make the cache folder '" + cache_.string() + "': " + ec.message();
    }
    ~RunFolders() {
        std::error_code ec;
        if (!made_.empty()) {
            fs::remove_all(made_, ec);
            fs::remove(base_, ec); // only when no other run uses it
        } else if (madeCache_) {
            fs::remove_all(cache_, ec);
        }
    }
    RunFolders(const RunFolders&) = delete;
    RunFolders& operator=(const RunFolders&) = delete;
    const fs::path& Cache() const { return cache_; }
    // The writable data folder is the run's own temporary one, removed at exit.
    bool Temporary() const { return !made_.empty(); }
    // Why the folders could not be made, or "".
    const std::string& Error() const { return error_; }

private:
    static constexpr int kMaxRuns = 1000; // folders of this process id tried
    fs::path base_, made_, cache_;
    bool madeCache_ = false;
    std::string error_;
};

// Why the run cannot start with these options (one line), or nothing.
std::optional<std::string> CheckOptions(const player::PlayerOptions& options) {
    std::error_code ec;
    if (options.packagedDataPath.empty())
        return "no content: give --data DIR, a folder packed by tolvik-packer (./run.sh packs the sample)";
    if (!fs::exists(options.packagedDataPath, ec))
        return "packaged data folder '" + options.packagedDataPath + "' does not exist";
    if (!fs::is_directory(options.packagedDataPath, ec))
        return "packaged data folder '" + options.packagedDataPath + "' is a file, not a folder";
    if (!fs::is_regular_file(fs::path(options.packagedDataPath) / "assetbundles" / "assetlist.txt", ec))
        return "'" + options.packagedDataPath +
               "' holds no packed content (no assetbundles/assetlist.txt): pack a content folder into it "
               "with "
               "tolvik-packer";
    if (!options.writableDataPath.empty() && fs::exists(options.writableDataPath, ec) &&
        !fs::is_directory(options.writableDataPath, ec))
        return "writable data folder '" + options.writableDataPath + "' is a file, not a folder";
    return std::nullopt;
}

// The script key given with --script-key: the first line of its file, as the packer reads
// --key-file; why not, or nothing. The key itself is never printed.
std::optional<std::string> ApplyScriptKey(const player::PlayerOptions& options) {
    if (options.scriptKeyFile.empty()) return std::nullopt;
    std::string text;
    try {
        text = engine::File::ReadAllText(options.scriptKeyFile);
    } catch (const engine::IOException& e) {
        return e.what();
    }
    std::string key = text.substr(0, text.find_first_of("\r\n"));
    bool ascii = key.size() >= 8;
    for (size_t i = 0; ascii && i < 8; ++i)
        ascii = static_cast<unsigned char>(key[i]) < 0x80;
    if (!ascii)
        return "'" + options.scriptKeyFile +
               "' is not a script key file (its first line needs 8 or more characters, the first 8 ASCII)";
    Tolvik::ScriptKey::Set(key);
    return std::nullopt;
}

std::string PressName(const player::PlayerOptions::Press& press) {
    return press.button + "@" + std::to_string(press.frame);
}

// Puts the boot settings given on the command line in place; why not, or nothing.
std::optional<std::string> ApplyBootSettings(const player::PlayerOptions& options) {
    if (options.hotUpdateHost) BootSettings::hotUpdateHost = *options.hotUpdateHost;
    if (options.hotUpdatePort) BootSettings::hotUpdatePort = *options.hotUpdatePort;
    if (options.hotUpdateKeyFile.empty()) return std::nullopt;
    std::optional<std::string> key;
    try {
        key = BootPackageCheck::KeyFromFileText(engine::File::ReadAllText(options.hotUpdateKeyFile),
                                                BootPackageCheck::kPublicKeyLabel);
    } catch (const engine::IOException& e) {
        return e.what();
    }
    if (!key)
        return "'" + options.hotUpdateKeyFile +
               "' is not a public key file (tolvik-packer keygen writes one)";
    BootSettings::hotUpdatePublicKey = *key;
    return std::nullopt;
}

} // namespace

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
    if (options.version) {
        std::cout << "player " TOLVIK_VERSION "\n";
        return 0;
    }
    for (auto check : {CheckOptions, ApplyBootSettings, ApplyScriptKey})
        if (auto error = check(options)) {
            std::cerr << "player: " << *error << "\n";
            return 2;
        }
    RunFolders folders(options.writableDataPath);
    if (!folders.Error().empty()) {
        std::cerr << "player: " << folders.Error() << "\n";
        return 2;
    }

    player::StopSignals::Install();
    player::InstallLuaHostHooks();

    int sink = engine::Debug::AddSink(PrintLog);
    std::vector<std::string> failures; // why the run failed, one line each
    int stopSignal = 0;
    {
        engine::Engine::Config config;
        config.platform = options.platform;
        config.screenWidth = options.screenWidth;
        config.screenHeight = options.screenHeight;
        config.packagedDataPath = fs::absolute(options.packagedDataPath).string();
        config.persistentDataPath = fs::absolute(options.writableDataPath).string();
        config.temporaryCachePath = fs::absolute(folders.Cache()).string();
        // Flat out, real time follows the frames, so time-based overlays read as at the frame rate.
        config.realClock = options.realtime;
        engine::Engine eng(config);
        engine::Application::setTargetFrameRate(options.frameRate);

        // The boot scene is build scene 0; its FirstScript brings up the framework services.
        engine::Scenes().SetBuildList({{player::kBootScenePath, player::BuildBootScene}});
        engine::Scenes().LoadScene(0);
        engine::Debug::Log("player: packaged data '" + config.packagedDataPath + "', writable data '" +
                           config.persistentDataPath + "', screen " + std::to_string(options.screenWidth) +
                           "x" + std::to_string(options.screenHeight));
        player::CopyEngineLog(config.persistentDataPath, folders.Temporary());

        using clock = std::chrono::steady_clock;
        auto next = clock::now();
        int frame = 0;
        bool started = false;
        bool luaStarted = false;
        bool appMainRan = false;
        player::BootPresses presses(options.presses);
        while (!player::StopSignals::Received() && !engine::Application::isQuitRequested() &&
               (options.frames == 0 || frame < options.frames)) {
            int fps = engine::Application::targetFrameRate() > 0 ? engine::Application::targetFrameRate()
                                                                 : options.frameRate;
            float delta = 1.0f / static_cast<float>(fps);
            auto frameTime =
                std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(delta));
            // Flat out, the boot scene's download and unzip would take real time while the frames
            // flew past: give them up to a frame's time before each frame.
            if (!options.realtime && player::BootPresses::BootWorkRuns())
                player::BootPresses::WaitForBootWork(
                    std::chrono::duration_cast<std::chrono::milliseconds>(frameTime));
            eng.RunFrame(delta);
            ++frame;
            if (!started) {
                // The boot scene loaded at the end of the first frame: the hub it made shows the
                // overlays.
                started = true;
                player::ShowFrameworkOverlays();
            }
            presses.AfterFrame(frame);
            // The Lua host starts as the next scene would start it: once the boot scene's presses
            // are made and their work has ended. With bundle padding switched on, it reads the
            // content, hot-update copies first.
            if (!luaStarted && !player::StopSignals::Received() && presses.Done() &&
                !player::BootPresses::BootWorkRuns()) {
                luaStarted = true;
                appMainRan = player::StartLua();
            }
            if (options.realtime) {
                next += frameTime;
                std::this_thread::sleep_until(next);
            }
        }
        stopSignal = player::StopSignals::Received();
        // The clean-up runs Lua code of its own (the summary's, the environment's finalizers).
        if (stopSignal) player::StopSignals::ClearLuaInterrupt();
        if (luaStarted && !appMainRan) {
            failures.push_back("AppMain did not run (the errors above say why)");
            const std::string keyName = options.scriptKeyFile.empty()
                                            ? "the built-in script key"
                                            : "the script key of '" + options.scriptKeyFile + "'";
            if (auto problem = player::EntryScriptKeyProblem(keyName)) failures.push_back(*problem);
        }
        for (const player::PlayerOptions::Press& press : presses.NotMade())
            failures.push_back("the press " + PressName(press) +
                               " was never made (the run ended after frame " + std::to_string(frame) + ")");
        if (!luaStarted) failures.push_back("the Lua host never started");
        engine::Debug::Log(player::FrameworkSummary());
        engine::Debug::Log(player::LuaSummary());
        engine::Debug::Log("player: ran " + std::to_string(frame) + " frames" +
                           (engine::Application::isQuitRequested() ? " (quit)" : ""));
    }
    engine::Debug::RemoveSink(sink);
    if (stopSignal) {
        std::cerr << "player: stopped by " << player::StopSignals::Name(stopSignal) << "\n";
        return 128 + stopSignal;
    }
    for (const std::string& failure : failures)
        std::cerr << "player: " << failure << "\n";
    return failures.empty() ? 0 : 1;
}
