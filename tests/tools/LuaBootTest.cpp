// The player's Lua start on the sample content, packed with the packer's code.
#include "tools/player/LuaBoot.h"

#include "engine/Debug.h"
#include "engine/Engine.h"
#include "lua/LuaManager.h"
#include "resources/ScriptKey.h"
#include "tools/packer/ContentPacker.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class LuaBootTest : public ::testing::Test {
protected:
    // The process id keeps test programs that run at once apart, and the test's name keeps the
    // tests of one process apart, so neither sees files the other left or deletes them in
    // TearDown.
    fs::path root =
        fs::temp_directory_path() / ("tolvik-luaboot-" + std::to_string(::getpid()) + "-" +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());

    // Only "writable" is made here. "content" exists only once a test packs into it, which is what
    // the test without content relies on.
    void SetUp() override { fs::create_directories(root / "writable"); }
    void TearDown() override { fs::remove_all(root); }

    engine::Engine::Config Config() const {
        engine::Engine::Config c;
        c.packagedDataPath = (root / "content").string();
        c.persistentDataPath = (root / "writable").string();
        return c;
    }
};

TEST_F(LuaBootTest, TheSampleContentsAppMainRuns) {
    packer::ContentPacker::Pack(
        packer::ContentSpec::ReadFolder(fs::path(TOLVIK_SOURCE_DIR) / "samples" / "content",
                                        Tolvik::ScriptKey::Get()),
        root / "content");
    engine::Engine eng(Config());
    // The capture has to be in place before StartLua, because the checks below look for lines
    // logged during that call.
    engine::LogCapture log;
    EXPECT_TRUE(player::StartLua());
    EXPECT_TRUE(log.Contains(engine::LogType::Log, "AppMain: Welcome to the sample content."));
    EXPECT_TRUE(log.Contains(engine::LogType::Log, "AppMain: opened the panel 'MainPanel'"));
    for (int i = 0; i < 3; ++i)
        eng.RunFrame(1.0f / 60);
    EXPECT_EQ(player::LuaSummary(), "player: Lua: AppMain ran, registered EngineBeforeDispose");
    // Neither count can be negative, so a sum of 0 means both are 0; the three frames above are
    // covered as well as the start.
    EXPECT_EQ(log.Count(engine::LogType::Error) + log.Count(engine::LogType::Exception), 0);
}

TEST_F(LuaBootTest, WithoutContentAppMainDoesNotRun) {
    engine::Engine eng(Config());
    engine::LogCapture log;
    // Nothing was packed, so the packagedDataPath from Config names a folder that does not exist.
    EXPECT_FALSE(player::StartLua());
    EXPECT_TRUE(log.Contains(engine::LogType::Exception, "module 'AppMain' not found"));
    EXPECT_EQ(player::LuaSummary(), "player: Lua: AppMain did not run, no framework functions registered");
}

} // namespace
