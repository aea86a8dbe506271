// The player's presses of boot-scene buttons on the hot-update road: a signed package made by the
// packer, served by a loopback server, downloaded, unpacked, and the new scripts run by the Lua
// host the player starts once the presses are made and the work has ended.
#include "tools/player/BootPresses.h"

#include "app/BootPackageCheck.h"
#include "app/BootSettings.h"
#include "app/FirstScript.h"
#include "core/Loom.h"
#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/UIText.h"
#include "resources/ScriptKey.h"
#include "tests/app/BootServer.h"
#include "tests/common/TempFolder.h"
#include "tools/packer/ContentPacker.h"
#include "tools/packer/HotUpdatePackage.h"
#include "tools/player/BootScene.h"
#include "tools/player/LuaBoot.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using testcommon::ReadFile;
using testcommon::TempFolder;

// This line is added only to the copied AppMain that goes into the package, so finding it in the
// log proves that the Lua host ran the unpacked script and not the app's own.
const char* const kNewLine = "AppMain: this script came with the hot update";

// Loom and BootSettings hold process-wide state, so both are reset before and after each test;
// otherwise a host, port or key set by one test would still be in force in the next.
class BootPressesTest : public ::testing::Test {
protected:
    TempFolder root;
    // Prepare signs the package with the private half; the boot scene can accept it only if the
    // public half of this same pair is put into BootSettings.
    BootPackageCheck::KeyPair key = BootPackageCheck::GenerateKeyPair();

    BootPressesTest() {
        Tolvik::Loom::ResetForTesting();
        BootSettings::Reset();
    }
    ~BootPressesTest() override {
        Tolvik::Loom::ResetForTesting();
        BootSettings::Reset();
    }

    static packer::ContentSpec Content(const fs::path& folder) {
        return packer::ContentSpec::ReadFolder(folder, Tolvik::ScriptKey::Get());
    }
    // The sample content packed as the app's own, and the package of a copy whose AppMain has
    // one more line.
    std::string Prepare() {
        fs::path samples = fs::path(TOLVIK_SOURCE_DIR) / "samples" / "content";
        packer::ContentPacker::Pack(Content(samples), root.Path() / "app", packer::PackOptions{true});
        fs::copy(samples, root.Path() / "new", fs::copy_options::recursive);
        // Append mode keeps the sample's own lines, so the changed AppMain logs its old welcome
        // and the new line. The stream is a temporary that closes at the end of the statement,
        // which puts the text on disk before Pack reads the folder.
        std::ofstream(root.Path() / "new" / "lua" / "AppMain.lua", std::ios::app)
            << "Engine.Debug.Log(\"" << kNewLine << "\")\n";
        packer::ContentPacker::Pack(Content(root.Path() / "new"), root.Path() / "hot",
                                    packer::PackOptions{true});
        packer::HotUpdatePackage::Write(root.Path() / "hot", root.Path() / "hotupdate.zip", key.privateKey);
        return ReadFile(root.Path() / "hotupdate.zip");
    }
    engine::Engine::Config Config() const {
        engine::Engine::Config c;
        c.packagedDataPath = (root.Path() / "app").string();
        c.persistentDataPath = (root.Path() / "writable").string();
        return c;
    }
};

TEST_F(BootPressesTest, UnzipWaitsForTheDownloadAndTheNewScriptsRunWhenTheLuaHostStarts) {
    boottest::BootServer server;
    ASSERT_TRUE(server.Listening());
    // Prepare also fills the "app" folder that Config names, so it has to run before the engine is
    // made.
    server.SetPackage(Prepare(), 100); // the body is held after 100 bytes
    BootSettings::hotUpdateHost = "127.0.0.1";
    BootSettings::hotUpdatePort = server.Port();
    BootSettings::hotUpdatePublicKey = key.publicKey;
    {
        engine::Engine eng(Config());
        engine::LogCapture log;
        engine::Scenes().SetBuildList({{player::kBootScenePath, player::BuildBootScene}});
        engine::Scenes().LoadScene(0);
        // Both presses are due at frame 1, but a due press may still have to wait: UnZipBtn is
        // held back while the work that UpdateBtn started is running.
        player::BootPresses presses({{"UpdateBtn", 1}, {"UnZipBtn", 1}});
        int frame = 0;
        // One player frame. While boot work runs, the wait gives it real time instead of spinning
        // through frames. The counter is raised before it is passed on, so the first call reports
        // frame 1.
        auto step = [&] {
            if (player::BootPresses::BootWorkRuns())
                player::BootPresses::WaitForBootWork(std::chrono::milliseconds(16));
            eng.RunFrame(1.0f / 60);
            presses.AfterFrame(++frame);
        };
        step();
        EXPECT_EQ(log.Count(engine::LogType::Log, "player: pressing UpdateBtn after frame 1"), 1);
        // These are frames 2 to 11, in which UnZipBtn is long overdue. The server still holds the
        // body, so the download cannot end meanwhile and the checks below do not depend on timing.
        for (int i = 0; i < 10; ++i)
            step();
        EXPECT_TRUE(player::BootPresses::BootWorkRuns()) << "the download is held";
        EXPECT_FALSE(presses.Done());
        EXPECT_EQ(log.Count(engine::LogType::Log, "player: pressing UnZipBtn"), 0)
            << "unzip waits for the download";

        server.Release();
        // Both conditions are needed: Done turns true once the last press is made, while the unzip
        // which that press started may still be running. The bound keeps a stuck download from
        // hanging the test; 2000 steps with a 16 ms wait come to about 32 seconds.
        for (int i = 0; i < 2000 && (!presses.Done() || player::BootPresses::BootWorkRuns()); ++i)
            step();
        ASSERT_TRUE(presses.Done());
        ASSERT_FALSE(player::BootPresses::BootWorkRuns());
        // Collects just the three milestones, in log order. The cut at 25 bytes is the length of
        // "player: pressing UnZipBtn" and drops the frame number after it, which varies from run
        // to run; the two Chinese messages take 12 bytes each in UTF-8 and stay whole.
        std::vector<std::string> road;
        for (const auto& e : log.Entries())
            if (e.condition == "下载完成" || e.condition.starts_with("player: pressing UnZipBtn") ||
                e.condition == "解压成功")
                road.push_back(e.condition.substr(0, 25));
        EXPECT_EQ(road, (std::vector<std::string>{"下载完成", "player: pressing UnZipBtn", "解压成功"}));

        // Lua starts only now, after the unzip has ended, so that the host finds the new scripts
        // in place.
        EXPECT_TRUE(player::StartLua());
        EXPECT_EQ(log.Count(engine::LogType::Log, kNewLine), 1);
        // The welcome line is in both versions of AppMain, so a count of 1 also shows that the old
        // script did not run beside the new one.
        EXPECT_EQ(log.Count(engine::LogType::Log, "AppMain: Welcome to the sample content."), 1);
        EXPECT_EQ(log.Count(engine::LogType::Error) + log.Count(engine::LogType::Exception), 0);
    }
}

TEST_F(BootPressesTest, PressesWithoutABootSceneAreDroppedWithAWarning) {
    engine::Engine eng(Config());
    engine::LogCapture log;
    // No scene is loaded in this test, so each press has nowhere to go when its frame comes.
    player::BootPresses presses({{"FixBtn", 2}, {"TestBtn", 5}});
    eng.RunFrame(1.0f / 60);
    presses.AfterFrame(1);
    EXPECT_FALSE(presses.Done()) << "its frame has not come";
    using Press = player::PlayerOptions::Press;
    // NotMade lists waiting and dropped presses alike, whereas Done asks only whether any still
    // waits. So the list stays the same through frames 1, 2 and 5 while Done changes from false to
    // true at the last.
    EXPECT_EQ(presses.NotMade(), (std::vector<Press>{{"FixBtn", 2}, {"TestBtn", 5}}));
    eng.RunFrame(1.0f / 60);
    presses.AfterFrame(2);
    EXPECT_FALSE(presses.Done());
    EXPECT_EQ(presses.NotMade(), (std::vector<Press>{{"FixBtn", 2}, {"TestBtn", 5}})) << "one dropped";
    // The frame number is whatever the caller passes; going from 2 straight to 5 is enough to make
    // TestBtn due.
    presses.AfterFrame(5);
    EXPECT_TRUE(presses.Done());
    EXPECT_EQ(presses.NotMade(), (std::vector<Press>{{"FixBtn", 2}, {"TestBtn", 5}})) << "both dropped";
    EXPECT_EQ(log.Count(engine::LogType::Warning, "player: no boot scene to press FixBtn in"), 1);
}

} // namespace
