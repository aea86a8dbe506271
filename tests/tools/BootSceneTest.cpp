// The player's boot: build scene 0 with FirstScript, then the overlays and the Lua host on the
// sample content packed with bundle padding, as the player runs them.
#include "tools/player/BootScene.h"

#include "app/BootSettings.h"
#include "app/FirstScript.h"
#include "core/Loom.h"
#include "core/TolvikManager.h"
#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/UIText.h"
#include "resources/ScriptKey.h"
#include "tools/packer/ContentPacker.h"
#include "tools/player/FrameworkBoot.h"
#include "tools/player/LuaBoot.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

TEST(BootSceneTest, ThePlayerBootsThroughFirstScriptAndThenRunsAppMainOnPaddedContent) {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folders.
    fs::path root = fs::temp_directory_path() / ("tolvik-playerboot-" + std::to_string(::getpid()));
    fs::create_directories(root / "writable");
    packer::ContentPacker::Pack(
        packer::ContentSpec::ReadFolder(fs::path(TOLVIK_SOURCE_DIR) / "samples" / "content",
                                        Tolvik::ScriptKey::Get()),
        root / "content", packer::PackOptions{true});
    Tolvik::Loom::ResetForTesting();
    {
        engine::Engine::Config config;
        config.packagedDataPath = (root / "content").string();
        config.persistentDataPath = (root / "writable").string();
        // FirstScript shows this size in its status text, so 1080 by 2340 must come back below as
        // "1080*2340".
        config.screenWidth = 1080;
        config.screenHeight = 2340;
        engine::Engine eng(config);
        engine::LogCapture log;

        // The build list must be set before the load, because LoadScene(0) picks the scene by its
        // index in that list.
        engine::Scenes().SetBuildList({{player::kBootScenePath, player::BuildBootScene}});
        engine::Scenes().LoadScene(0);
        eng.RunFrame(1.0f / 60);
        auto* boot = engine::Scenes().FindObjectOfType<FirstScript>();
        // A fatal check, since the pointer is dereferenced below.
        ASSERT_NE(boot, nullptr);
        EXPECT_EQ(engine::Scenes().GetActiveScene().GetBuildIndex(), 0);
        EXPECT_EQ(boot->statusText->text, "1080*2340");
        ASSERT_NE(engine::Scenes().FindObjectOfType<Tolvik::TolvikManager>(), nullptr)
            << "FirstScript made the hub";
        EXPECT_TRUE(Tolvik::TolvikManager::Instance()->isEncrypAssetBundle);

        // The hub already exists here because FirstScript made it, so only the overlays are added
        // before Lua starts. FrameworkBootTest takes the other way and brings up everything
        // through StartFramework.
        player::ShowFrameworkOverlays();
        EXPECT_TRUE(player::StartLua());
        EXPECT_TRUE(log.Contains(engine::LogType::Log, "AppMain: Welcome to the sample content."));
        // 70 frames of 1/60 s are about 1.17 seconds of engine time, so the summaries describe a
        // boot that has kept running and not just its first frame.
        for (int i = 0; i < 70; ++i)
            eng.RunFrame(1.0f / 60);
        EXPECT_EQ(player::LuaSummary(), "player: Lua: AppMain ran, registered EngineBeforeDispose");
        std::string summary = player::FrameworkSummary();
        EXPECT_NE(summary.find("hub 'Tolvik.TolvikManager (Singleton)'"), std::string::npos) << summary;
        EXPECT_NE(summary.find("console 0 message(s) (hidden)"), std::string::npos) << summary;
        // Counted over the whole run, from the scene load to the last frame, because the capture
        // was made before the scene was loaded.
        EXPECT_EQ(log.Count(engine::LogType::Error), 0) << "a healthy boot";
        EXPECT_EQ(log.Count(engine::LogType::Exception), 0);
    }
    // The block above has ended the engine by now. Its data paths point into the folder, so the
    // folder is removed only after that.
    Tolvik::Loom::ResetForTesting();
    BootSettings::Reset();
    fs::remove_all(root);
}

} // namespace
