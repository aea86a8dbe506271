// The sample content as the player runs it: a scene object bound to a Lua module with injected
// values, a list fed from Lua, and a tween.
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

TEST(SampleRunTest, TheSamplePanelRunsItsListAndItsTween) {
    testcommon::TempFolder temp;
    const fs::path content = temp.Path() / "content";
    packer::ContentPacker::Pack(
        packer::ContentSpec::ReadFolder(fs::path(TOLVIK_SOURCE_DIR) / "samples" / "content",
                                        Tolvik::ScriptKey::Get()),
        content, packer::PackOptions{true});
    const std::string command = "TMPDIR='" + temp.Str() +
                                "' timeout 120 '" TOLVIK_PLAYER "' --frames 60 --data '" + content.string() +
                                "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    const int status = ::pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;

    // In this order: the injected values, the rows in view (250 units of 52 show five of the
    // eight), a click, then the tween from its start to its end.
    const char* expected[] = {
        "[Log] ItemsPanel: Today's items (8 rows)",
        "[Log] ItemRow: Item 1 in row 0",
        "[Log] ItemRow: Item 5 in row 4",
        "[Log] ItemsPanel: clicked Item 3",
        "[Log] ItemsPanel: opening the popup over 0.25 s",
        "[Log] ItemsPanel: the popup is open",
    };
    size_t at = 0;
    for (const char* line : expected) {
        const size_t found = output.find(line, at);
        EXPECT_NE(found, std::string::npos) << "missing, or out of order: " << line << "\n" << output;
        if (found != std::string::npos) at = found;
    }
    EXPECT_EQ(output.find("ItemRow: Item 6"), std::string::npos) << output;
    EXPECT_EQ(output.find("[Error]"), std::string::npos) << output;
    EXPECT_EQ(output.find("[Exception]"), std::string::npos) << output;
}

} // namespace
