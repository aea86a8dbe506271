// The two programs together as a new user meets them: what the packer writes without options is
// what the player plays.
#include "tests/common/TempFolder.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using testcommon::TempFolder;

struct ProgramRun {
    int status = -1;
    std::string output; // standard output and error
};

// Runs `program` with `args`, bounded in time.
ProgramRun Program(const char* program, const std::string& args) {
    ProgramRun run;
    std::string command = std::string("timeout 120 '") + program + "' " + args + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.output.append(buffer, n);
    int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(PackerPlayerTest, ThePlayerPlaysWhatThePackerWritesByDefault) {
    TempFolder temp;
    const fs::path content = temp.Path() / "content";
    ProgramRun pack =
        Program(TOLVIK_PACKER, "'" TOLVIK_SOURCE_DIR "/samples/content' '" + content.string() + "'");
    ASSERT_EQ(pack.status, 0) << pack.output;
    ProgramRun play = Program(TOLVIK_PLAYER, "--frames 5 --data '" + content.string() + "'");
    EXPECT_EQ(play.status, 0) << play.output;
    EXPECT_NE(play.output.find("AppMain ran"), std::string::npos) << play.output;
    EXPECT_NE(play.output.find("AppMain: opened the panel 'MainPanel'"), std::string::npos) << play.output;
    EXPECT_EQ(play.output.find("[Error]"), std::string::npos) << play.output;
    EXPECT_EQ(play.output.find("[Exception]"), std::string::npos) << play.output;
}

} // namespace
