// The player's command line: the boot settings and the presses of boot-scene buttons.
#include "tools/player/PlayerOptions.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Press = player::PlayerOptions::Press;

TEST(PlayerOptionsTest, PressesAndBootSettingsAreReadAndBadOnesNamed) {
    player::PlayerOptions o;
    ASSERT_EQ(player::ParseOptions({"--data", "content", "--press", "UpdateBtn", "--press", "UnZipBtn@120",
                                    "--hotupdate-host", "127.0.0.1", "--hotupdate-port", "8123",
                                    "--hotupdate-key", "publisher.pub"},
                                   o),
              std::nullopt);
    EXPECT_EQ(o.presses, (std::vector<Press>{{"UpdateBtn", 1}, {"UnZipBtn", 120}}));
    EXPECT_EQ(o.hotUpdateHost, "127.0.0.1");
    EXPECT_EQ(o.hotUpdatePort, 8123);
    EXPECT_EQ(o.hotUpdateKeyFile, "publisher.pub");

    player::PlayerOptions plain;
    ASSERT_EQ(player::ParseOptions({"--data", "content"}, plain), std::nullopt);
    EXPECT_TRUE(plain.presses.empty());
    EXPECT_FALSE(plain.hotUpdateHost);
    EXPECT_FALSE(plain.hotUpdatePort);

    struct Case {
        std::vector<std::string> args;
        const char* error; // a part of the error text
    } cases[] = {
        {{"--press", "Update"}, "no boot-scene button 'Update'"},
        {{"--press", "UpdateBtn@0"}, "the frame of 'UpdateBtn@0'"},
        {{"--press", "UpdateBtn@x"}, "the frame of 'UpdateBtn@x'"},
        {{"--press"}, "--press needs NAME[@FRAME]"},
        {{"--hotupdate-port", "0"}, "--hotupdate-port needs a port"},
        {{"--hotupdate-port", "65536"}, "--hotupdate-port needs a port"},
        {{"--hotupdate-host", ""}, "--hotupdate-host needs a host"},
        {{"--hotupdate-key"}, "--hotupdate-key needs a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        player::PlayerOptions bad;
        std::optional<std::string> error = player::ParseOptions(c.args, bad);
        ASSERT_TRUE(error);
        EXPECT_NE(error->find(c.error), std::string::npos) << *error;
    }
}

} // namespace
