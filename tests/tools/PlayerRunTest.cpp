// The player program as a new user runs it: what it says without content, that a healthy run
// logs no error, and that it leaves no temporary folder behind.
#include "resources/ScriptKey.h"
#include "tests/common/TempFolder.h"
#include "tools/packer/ContentPacker.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using testcommon::TempFolder;

struct PlayerRun {
    int status = -1;
    std::string output; // standard output and error
};

// Runs the player with `args` (and the environment settings `env`), bounded in time.
PlayerRun Player(const std::string& args, const std::string& env = "") {
    PlayerRun run;
    std::string command = env + " timeout 120 '" TOLVIK_PLAYER "' " + args + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.output.append(buffer, n);
    int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

int Lines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

TEST(PlayerRunTest, WithoutContentThePlayerSaysSoInOneLineAndFails) {
    TempFolder empty;
    struct Case {
        const char* name;
        std::string args;
        const char* says;
    } cases[] = {
        {"no --data", "--frames 3", "give --data DIR"},
        {"a folder without content", "--frames 3 --data '" + empty.Str() + "'", "holds no packed content"},
        {"a missing folder", "--frames 3 --data '" + empty.Str() + "/none'", "does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerRun run = Player(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(Lines(run.output), 1) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    }
}

TEST(PlayerRunTest, AHealthyRunLogsNoErrorAndRemovesItsTemporaryFolders) {
    TempFolder temp;
    fs::path content = temp.Path() / "content";
    packer::ContentPacker::Pack(
        packer::ContentSpec::ReadFolder(fs::path(TOLVIK_SOURCE_DIR) / "samples" / "content",
                                        Tolvik::ScriptKey::Get()),
        content, packer::PackOptions{true});
    fs::path tmp = temp.Path() / "tmp";
    fs::create_directories(tmp);

    PlayerRun run = Player("--frames 5 --data '" + content.string() + "'", "TMPDIR='" + tmp.string() + "'");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("[Log] player: Lua: AppMain ran"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("[Error]"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("[Exception]"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(tmp.string()), std::string::npos) << "the run's writable folder was made there";
    EXPECT_TRUE(fs::is_empty(tmp)) << "nothing is left behind";

    // With a writable folder of its own, only the cache folder the player made goes.
    fs::path writable = temp.Path() / "writable";
    run = Player("--frames 5 --data '" + content.string() + "' --writable '" + writable.string() + "'");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(fs::exists(writable / "EngineLog.log"));
    EXPECT_FALSE(fs::exists(writable / "cache"));
}

} // namespace
