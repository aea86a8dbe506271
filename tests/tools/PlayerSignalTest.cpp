// The player stopped from outside: Ctrl-C, SIGTERM and SIGHUP end a run even while a Lua script
// loops without end, and the run cleans up; a second signal ends it at once.
#include "resources/ScriptKey.h"
#include "tests/common/TempFolder.h"
#include "tests/tools/PlayerProcess.h"
#include "tools/packer/ContentPacker.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

namespace fs = std::filesystem;
using testcommon::PlayerProcess;
using testcommon::PlayerResult;
using testcommon::TempFolder;

// A content folder whose entry module is `appMain`.
void PackContent(const fs::path& into, const std::string& appMain) {
    packer::ContentSpec spec;
    // A single bundle with a single module, encrypted with the built-in key, so the player can
    // read it without --script-key.
    spec.AddLuaScript("lua", "AppMain.lua", appMain, Tolvik::ScriptKey::Get());
    packer::ContentPacker::Pack(spec, into, packer::PackOptions{true});
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(PlayerSignalTest, ASignalEndsTheRunEvenInAnEndlessLoopAndTheRunCleansUp) {
    const std::string endless = "Engine.Debug.Log('looping now')\nwhile true do end\n";
    const std::string healthy = "Engine.Debug.Log('looping now')\n";
    struct Case {
        const char* name;
        // A reference to one of the two strings above, which therefore have to outlive the cases;
        // the comparisons below go by the text.
        const std::string& appMain;
        int signal;
        // 128 plus the signal's number: SIGHUP is 1, SIGINT 2 and SIGTERM 15, which gives 129, 130
        // and 143. PlayerProcess reports the same number for a process killed outright, so the
        // status alone does not prove an orderly end; the checks of the output and the folder do.
        int status;
    } cases[] = {
        {"SIGINT in an endless loop", endless, SIGINT, 130},
        {"SIGTERM in an endless loop", endless, SIGTERM, 143},
        {"SIGHUP in an endless loop", endless, SIGHUP, 129},
        {"SIGTERM between frames", healthy, SIGTERM, 143},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        fs::path content = temp.Path() / "content";
        PackContent(content, c.appMain);
        fs::path tmp = temp.Path() / "tmp";
        fs::create_directories(tmp);

        // --frames 0: the run would go on until the app quits.
        PlayerProcess player(TOLVIK_PLAYER, {"--frames", "0", "--data", content.string()},
                             {"TMPDIR=" + tmp.string()});
        // The script logs this line just before it loops, so the signal cannot arrive before the
        // script has started.
        ASSERT_TRUE(player.WaitFor("[Log] looping now\n"));
        // The healthy script returns after its line. Waiting for the host as well puts the signal
        // between frames, when no Lua code runs.
        if (c.appMain == healthy) {
            ASSERT_TRUE(player.WaitFor("player: Lua host started"));
        }
        player.Signal(c.signal);
        PlayerResult run = player.Finish();
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        // An endless script can only end by being interrupted, while a run stopped between frames
        // has nothing to interrupt.
        if (c.appMain == endless) {
            EXPECT_TRUE(Has(run.err, "interrupted")) << "the script was stopped: " << run.err;
        } else {
            EXPECT_FALSE(Has(run.err, "interrupted")) << "no Lua code ran: " << run.err;
        }
        EXPECT_TRUE(Has(run.err, "player: stopped by ")) << run.err;
        EXPECT_TRUE(Has(run.out, "player: ran ")) << "the run ended as runs end: " << run.out;
        EXPECT_TRUE(fs::is_empty(tmp)) << "the temporary folder is gone";
    }
}

TEST(PlayerSignalTest, ASecondSignalEndsTheRunAtOnce) {
    TempFolder temp;
    fs::path content = temp.Path() / "content";
    // The clean-up at exit closes the Lua environment, whose finalizer then loops without end.
    PackContent(content, "keep = setmetatable({}, {__gc = function()\n"
                         "    Engine.Debug.Log('closing')\n"
                         "    while true do end\n"
                         "end})\n"
                         "Engine.Debug.Log('looping now')\n"
                         "while true do end\n");
    // The clean-up is cut short in this test, so whatever the player leaves behind stays inside
    // the test's own folder.
    fs::path tmp = temp.Path() / "tmp";
    fs::create_directories(tmp);
    PlayerProcess player(TOLVIK_PLAYER, {"--frames", "0", "--data", content.string()},
                         {"TMPDIR=" + tmp.string()});
    // The first signal has to find the script in its loop. Interrupting it leads to the clean-up,
    // where the finalizer logs "closing" and loops again.
    ASSERT_TRUE(player.WaitFor("[Log] looping now\n"));
    player.Signal(SIGINT);
    // The second signal waits for this line, so it arrives while the clean-up hangs and not while
    // the first is still being handled.
    ASSERT_TRUE(player.WaitFor("[Log] closing\n"));
    player.Signal(SIGTERM);
    PlayerResult run = player.Finish();
    // 143 is 128 + 15, so the second signal decides the status, not the first, which would give
    // 130. A player that kept hanging would be killed at the time limit and give -1.
    EXPECT_EQ(run.status, 143) << run.out << run.err;
}

} // namespace
