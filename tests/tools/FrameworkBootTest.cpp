/*
 * Starts the framework on a bare engine with a temporary folder and follows it from a quiet start
 * to its first error. About a second of frames runs first, so that the overlay has a measured rate
 * and the summary can be checked with no errors logged. Then one logged error is traced to the
 * console's list, to the summary and to the log file in the folder.
 */
#include "tools/player/FrameworkBoot.h"

#include "core/TolvikConsole.h"
#include "core/TolvikFPS.h"
#include "core/TolvikManager.h"
#include "engine/Debug.h"
#include "engine/Engine.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

class TempFolder {
public:
    TempFolder()
        : path_(std::filesystem::temp_directory_path() / ("tolvik-boot-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A file that cannot be opened gives an empty string, so a search in the result fails instead of
// throwing.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FrameworkBootTest, HubConsoleAndOverlayComeUpWithoutAnErrorAndErrorsReachTheConsole) {
    // Declared before the engine, so it is destroyed after it and the log file's folder lasts as
    // long as the engine does.
    TempFolder folder;
    engine::Engine engine;
    // Made before StartFramework so that errors during the start are counted as well.
    engine::LogCapture log;
    player::StartFramework(folder.path().string());

    auto* console = engine::Scenes().FindObjectOfType<Tolvik::TolvikConsole>();
    ASSERT_NE(console, nullptr);
    EXPECT_TRUE(console->Logs().empty());
    EXPECT_FALSE(console->IsVisible()) << "it pops up with the first error";
    EXPECT_NE(engine::Scenes().FindObjectOfType<Tolvik::TolvikManager>(), nullptr);
    EXPECT_NE(engine::Scenes().FindObjectOfType<Tolvik::TolvikFPS>(), nullptr);

    // 70 frames of 1/60 s make about 1.17 s; the fixed step is what makes the overlay's "FPS:60"
    // predictable.
    for (int i = 0; i < 70; ++i)
        engine.RunFrame(1.0f / 60); // past the second half-second interval
    std::string summary = player::FrameworkSummary();
    EXPECT_NE(summary.find("hub 'Tolvik.TolvikManager (Singleton)'"), std::string::npos) << summary;
    EXPECT_NE(summary.find("console 0 message(s) (hidden)"), std::string::npos) << summary;
    EXPECT_NE(summary.find("overlay 'FPS:60'"), std::string::npos) << summary;
    EXPECT_EQ(log.Count(engine::LogType::Error) + log.Count(engine::LogType::Exception), 0)
        << "a healthy start";

    // The console must hold the entry as soon as the call returns; the window state is read from
    // the summary after one more frame.
    engine::Debug::LogError("an error");
    ASSERT_EQ(console->Logs().size(), 1u);
    EXPECT_EQ(console->Logs()[0].type, engine::LogType::Error);
    engine.RunFrame(1.0f / 60);
    summary = player::FrameworkSummary();
    EXPECT_NE(summary.find("console 1 message(s) (window shown) [Error] an error"), std::string::npos)
        << summary;
    // Read while the engine is still alive, so the error must reach the file without waiting for
    // shutdown.
    EXPECT_NE(ReadFile(folder.path() / "EngineLog.log").find("an error"), std::string::npos);
}

} // namespace
