// The player's command line: the boot settings and the presses of boot-scene buttons.
#include "tools/player/PlayerOptions.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Press = player::PlayerOptions::Press;

TEST(PlayerOptionsTest, PressesAndBootSettingsAreReadAndBadOnesNamed) {
    player::PlayerOptions o;
    // ParseOptions returns no value on success and the error text otherwise. ASSERT stops the test
    // here on an error, since the fields checked next would then mean nothing.
    ASSERT_EQ(player::ParseOptions({"--data", "content", "--press", "UpdateBtn", "--press", "UnZipBtn@120",
                                    "--hotupdate-host", "127.0.0.1", "--hotupdate-port", "8123",
                                    "--hotupdate-key", "publisher.pub"},
                                   o),
              std::nullopt);
    // A press without "@" falls on frame 1, and the presses keep the order of the command line.
    EXPECT_EQ(o.presses, (std::vector<Press>{{"UpdateBtn", 1}, {"UnZipBtn", 120}}));
    EXPECT_EQ(o.hotUpdateHost, "127.0.0.1");
    EXPECT_EQ(o.hotUpdatePort, 8123);
    EXPECT_EQ(o.hotUpdateKeyFile, "publisher.pub");

    player::PlayerOptions plain;
    // Settings that were not given stay empty optionals, so a caller can tell "not given" from a
    // given value; the script key file uses an empty string for this.
    ASSERT_EQ(player::ParseOptions({"--data", "content"}, plain), std::nullopt);
    EXPECT_TRUE(plain.presses.empty());
    EXPECT_FALSE(plain.hotUpdateHost);
    EXPECT_FALSE(plain.hotUpdatePort);
    EXPECT_FALSE(plain.version);
    EXPECT_EQ(plain.scriptKeyFile, "");

    player::PlayerOptions more;
    // Parsing succeeds without --data, so a missing content folder is not an error at this level.
    ASSERT_EQ(player::ParseOptions({"--version", "--script-key", "script.key"}, more), std::nullopt);
    EXPECT_TRUE(more.version);
    EXPECT_EQ(more.scriptKeyFile, "script.key");

    // The ports 0 and 65536 lie just outside the range 1 to 65535. "8000x" begins with a valid
    // number and is still refused, so the whole text has to be a number. Options given last with
    // nothing after them test the missing value.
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
        {{"--script-key"}, "--script-key needs a file"},
        {{"--frames", "1e20"}, "--frames needs a whole number from 0 to 100000000, got '1e20'"},
        {{"--frames", "-1"}, "--frames needs a whole number from 0 to 100000000, got '-1'"},
        {{"--frames"}, "--frames needs a whole number from 0 to 100000000"},
        {{"--fps", "0"}, "--fps needs a whole number from 1 to 1000, got '0'"},
        {{"--hotupdate-port", "8000x"}, "--hotupdate-port needs a port from 1 to 65535, got '8000x'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        // Fresh options for each case, so nothing carries over from the one before.
        player::PlayerOptions bad;
        std::optional<std::string> error = player::ParseOptions(c.args, bad);
        // The check below dereferences the error, which must not happen on an empty optional;
        // ASSERT ends the test first.
        ASSERT_TRUE(error);
        EXPECT_NE(error->find(c.error), std::string::npos) << *error;
    }
}

} // namespace
