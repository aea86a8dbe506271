#include <gtest/gtest.h>
#include <zip.h>

#include <string>
#include <vector>

#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "tests/transfer/LoopbackServer.h"
#include "tests/transfer/TransferFixture.h"
#include "transfer/ZipTest.h"

namespace {

using namespace transfertest;

TEST(ZipTestHarness, ZipsTheUiFolderWithoutMetaFilesAndUnzipsItIntoTheCacheFolder) {
    TempFolder packaged, cache;
    engine::Engine::Config config;
    config.packagedDataPath = packaged.Str();
    config.temporaryCachePath = cache.Str();
    engine::Engine eng(config);
    engine::LogCapture log;
    WriteFile(packaged.Path() / "UI" / "panel.prefab", "panel");
    WriteFile(packaged.Path() / "UI" / "panel.prefab.meta", "guid");
    WriteFile(packaged.Path() / "UI" / "icons" / "a.png", "png");

    auto* harness = engine::GameObject::Create("zip")->AddComponent<Tolvik::ZipTest>();
    harness->OnClickZip();
    EXPECT_TRUE(log.Contains(engine::LogType::Log, "Zip Finished : "));
    ASSERT_TRUE(fs::exists(packaged.Path() / "UI.zip"));

    harness->OnClickUnZip();
    EXPECT_TRUE(log.Contains(engine::LogType::Log, "Start UnZip"));
    ASSERT_TRUE(RunFramesUntil(eng, [&] { return log.Contains(engine::LogType::Log, "UnZip Finished : "); }));
    EXPECT_TRUE(log.Contains(engine::LogType::Log, "Load File Suc."));
    EXPECT_EQ(ReadFile(cache.Path() / "UI" / "panel.prefab"), "panel");
    EXPECT_EQ(ReadFile(cache.Path() / "UI" / "icons" / "a.png"), "png");
    EXPECT_FALSE(fs::exists(cache.Path() / "UI" / "panel.prefab.meta"));
    EXPECT_EQ(log.Count(engine::LogType::Error), 0);
}

} // namespace
