// The player program as a new user runs it: what it says without content or with options that
// cannot work, that a healthy run logs no error and leaves no temporary folder behind, that a run
// whose content fails says why on standard error and fails, and which lines go to which stream.
#include "resources/ScriptKey.h"
#include "tests/common/TempFolder.h"
#include "tests/tools/PlayerProcess.h"
#include "tools/packer/ContentPacker.h"
#include "tools/packer/ScriptCipher.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using testcommon::PlayerResult;
using testcommon::RunPlayer;
using testcommon::TempFolder;

// An existing file, given where the player expects a folder. A path below it, such as
// README.md/sub, can never be created, whatever rights the user has.
const std::string kReadme = (fs::path(TOLVIK_SOURCE_DIR) / "README.md").string();

// Counts newline characters, so a last line without one is not counted: "a\nb" gives 1. A check
// for 1 therefore accepts a single message that ends its line.
int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A line of `text` starts with `prefix`.
bool HasLine(const std::string& text, const std::string& prefix) {
    // The first line has no newline before it and needs the separate test. With the prefix
    // "[Error]", the text "a\n[Error] b" matches and "a [Error] b" does not.
    return text.starts_with(prefix) || Has(text, "\n" + prefix);
}

// The sample content packed (padded) into `into`; `appMain`, when given, replaces the source of
// its entry module, and `scriptKey` is the key its scripts are encrypted with.
void PackSample(const fs::path& into, const std::optional<std::string>& appMain = std::nullopt,
                const std::string& scriptKey = Tolvik::ScriptKey::Get()) {
    // The sample is read into memory and changed there, so the files in the source tree stay as
    // they are.
    packer::ContentSpec spec =
        packer::ContentSpec::ReadFolder(fs::path(TOLVIK_SOURCE_DIR) / "samples" / "content", scriptKey);
    if (appMain) {
        // The slash in the suffix makes the whole file name match, so a module named "MyAppMain"
        // would be left alone. The new source is encrypted with the same key as the rest, since
        // the player reads all scripts with one key. If no asset matches, the sample is packed
        // unchanged.
        for (packer::BundleSpec& bundle : spec.bundles)
            for (packer::AssetSpec& asset : bundle.assets)
                if (asset.path.ends_with("/AppMain.lua.bytes"))
                    asset.objects.front().payload = packer::ScriptCipher::Encrypt(
                        std::span(reinterpret_cast<const uint8_t*>(appMain->data()), appMain->size()),
                        scriptKey);
    }
    packer::ContentPacker::Pack(spec, into, packer::PackOptions{true});
}

TEST(PlayerRunTest, WithoutContentThePlayerSaysSoInOneLineAndFails) {
    TempFolder empty;
    // Each case fails at a different step: no folder named, a folder with nothing in it, a path
    // that is not there, and a path that is not a folder.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {"no --data", {"--frames", "3"}, "give --data DIR"},
        {"a folder without content", {"--frames", "3", "--data", empty.Str()}, "holds no packed content"},
        {"a missing folder", {"--frames", "3", "--data", empty.Str() + "/none"}, "does not exist"},
        {"a file", {"--frames", "3", "--data", kReadme}, "is a file, not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerResult run = RunPlayer(c.args);
        // Status 2 stands for a run refused before it began; the tests below expect 1 for a run
        // that began and failed.
        EXPECT_EQ(run.status, 2);
        // Ordinary log lines go to standard output, so an empty one shows that the run did not get
        // as far as logging.
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(Lines(run.err), 1) << run.err;
        EXPECT_TRUE(Has(run.err, c.says)) << run.err;
    }
}

TEST(PlayerRunTest, OptionsThatCannotWorkAreRefusedBeforeTheRun) {
    TempFolder temp;
    fs::path content = temp.Path() / "content";
    // The content is good, so a refusal can only come from the option under test.
    PackSample(content);
    testcommon::WriteFile(temp.Path() / "short.key", "short\n");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {"a writable folder that is a file", {"--writable", kReadme}, "is a file, not a folder"},
        {"a writable folder that cannot be made", {"--writable", kReadme + "/sub"}, "cannot make"},
        {"a missing script key file", {"--script-key", temp / "none.key"}, "none.key"},
        {"a script key that is too short", {"--script-key", temp / "short.key"}, "not a script key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The shared arguments make a command line that works by itself; each case adds one option
        // to it.
        std::vector<std::string> args{"--frames", "3", "--data", content.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        PlayerResult run = RunPlayer(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(Lines(run.err), 1) << run.err;
        EXPECT_TRUE(Has(run.err, c.says)) << run.err;
    }
}

TEST(PlayerRunTest, AHealthyRunLogsNoErrorAndRemovesItsTemporaryFolders) {
    TempFolder temp;
    fs::path content = temp.Path() / "content";
    PackSample(content);
    // An empty folder of the test's own serves as the temporary folder, so the check for leftovers
    // sees only what this run made.
    fs::path tmp = temp.Path() / "tmp";
    fs::create_directories(tmp);

    PlayerResult run = RunPlayer({"--frames", "5", "--data", content.string()}, {"TMPDIR=" + tmp.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Has(run.out, "[Log] player: Lua: AppMain ran")) << run.out;
    EXPECT_EQ(run.err, "") << "nothing went wrong";
    // This check gives the one for leftovers its meaning: had the player ignored TMPDIR, the
    // folder would be empty without any clean-up.
    EXPECT_TRUE(Has(run.out, tmp.string())) << "the run's writable folder was made there";
    EXPECT_TRUE(Has(run.out,
                    "EngineLog.log' (removed at exit with the run's temporary folder; --writable DIR "
                    "keeps it)"))
        << run.out;
    EXPECT_TRUE(fs::is_empty(tmp)) << "nothing is left behind";

    // With a writable folder of its own, only the cache folder the player made goes.
    fs::path writable = temp.Path() / "writable";
    // The writable folder does not exist yet; the player makes it and, unlike a temporary one,
    // leaves it in place with the log.
    run = RunPlayer({"--frames", "5", "--data", content.string(), "--writable", writable.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    // The newline right after the closing quote shows that the note about removal at exit is not
    // added when --writable is given.
    EXPECT_TRUE(Has(run.out, "engine log copied to '" + (writable / "EngineLog.log").string() + "'\n"))
        << run.out;
    EXPECT_TRUE(fs::exists(writable / "EngineLog.log"));
    EXPECT_FALSE(fs::exists(writable / "cache"));
}

TEST(PlayerRunTest, ErrorsGoToStandardErrorAndOrdinaryLinesToStandardOutput) {
    TempFolder temp;
    fs::path content = temp.Path() / "content";
    // One line for each log level and one through print. An error that a script merely logs does
    // not fail the run, so status 0 is expected below.
    PackSample(content, "Engine.Debug.Log('a plain line')\n"
                        "Engine.Debug.LogWarning('a warning')\n"
                        "Engine.Debug.LogError('an error line')\n"
                        "print('printed', 42)\n");
    PlayerResult run = RunPlayer({"--frames", "3", "--data", content.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Has(run.out, "[Log] a plain line\n")) << run.out;
    EXPECT_TRUE(Has(run.out, "[Warning] a warning\n")) << run.out;
    // Lua's print puts a tab between its arguments, hence "printed\t42".
    EXPECT_TRUE(Has(run.out, "[Log] printed\t42\n")) << "print goes through the engine log: " << run.out;
    EXPECT_FALSE(HasLine(run.out, "[Error]")) << run.out;
    EXPECT_TRUE(Has(run.err, "[Error] an error line")) << run.err;
    EXPECT_FALSE(Has(run.err, "a plain line")) << run.err;
}

TEST(PlayerRunTest, ContentThatDoesNotRunFailsTheRunAndSaysWhyOnStandardError) {
    // A case either damages the packed files or replaces the entry script. The script cases leave
    // `damage` empty, and it is tested before the call because calling an empty std::function
    // throws.
    struct Case {
        const char* name;
        std::optional<std::string> appMain;
        std::function<void(const fs::path& bundles)> damage;
    } cases[] = {
        {"a garbage asset list", std::nullopt,
         [](const fs::path& b) { testcommon::WriteFile(b / "assetlist.txt", "garbage"); }},
        {"a corrupt manifest", std::nullopt,
         [](const fs::path& b) { testcommon::WriteFile(b / "assetbundles", "not a bundle at all"); }},
        {"no lua bundle", std::nullopt, [](const fs::path& b) { fs::remove(b / "lua"); }},
        {"a syntax error", "local x = = 1\n", nullptr},
        {"a script that throws at start", "error('thrown at start')\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        fs::path content = temp.Path() / "content";
        // Packing comes first because the damage is done to the finished files; a new folder for
        // each case keeps one case's damage out of the next.
        PackSample(content, c.appMain);
        // The bundles lie in the subfolder "assetbundles", and the manifest inside it has the same
        // name, so that case overwrites content/assetbundles/assetbundles.
        if (c.damage) c.damage(content / "assetbundles");
        PlayerResult run = RunPlayer({"--frames", "3", "--data", content.string()});
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        EXPECT_TRUE(Has(run.err, "player: AppMain did not run")) << run.err;
        // The cause is logged as an exception or as an error depending on the case, so either will
        // do, but it has to be on standard error.
        EXPECT_TRUE(Has(run.err, "[Exception]") || Has(run.err, "[Error]")) << "the cause: " << run.err;
        EXPECT_FALSE(HasLine(run.out, "[Exception]") || HasLine(run.out, "[Error]")) << run.out;
    }
}

TEST(PlayerRunTest, APressThatIsNeverMadeFailsTheRun) {
    TempFolder temp;
    fs::path content = temp.Path() / "content";
    PackSample(content);
    // The press is due at frame 1000 and the run ends after 60, so its frame never comes. A press
    // left over turns the run into a failure, which keeps a script that drives the player from
    // passing without its click.
    PlayerResult run = RunPlayer({"--press", "TestBtn@1000", "--frames", "60", "--data", content.string()});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_TRUE(Has(run.err, "player: the press TestBtn@1000 was never made (the run ended after frame 60)"))
        << run.err;
    // With a press asked for, the Lua host does not start by itself: the runs without --press
    // reach AppMain within 3 frames, this one not in 60.
    EXPECT_TRUE(Has(run.err, "player: the Lua host never started")) << run.err;
}

TEST(PlayerRunTest, ContentPackedWithAnotherScriptKeyRunsWithThatKeyAndOtherwiseTheKeyIsNamed) {
    TempFolder temp;
    const std::string key = "AnotherKey-0123456789";
    fs::path content = temp.Path() / "content";
    // The same packed content serves all three runs below, which differ only in --script-key.
    PackSample(content, std::nullopt, key);
    // The file ends in a newline that is not part of the key used for packing, so the last run
    // succeeds only if the player drops it.
    testcommon::WriteFile(temp.Path() / "script.key", key + "\n");
    testcommon::WriteFile(temp.Path() / "wrong.key", "WrongKey-9876543210\n");

    // Without the option the built-in key is used, and the message has to point to the option that
    // would help.
    PlayerResult run = RunPlayer({"--frames", "3", "--data", content.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Has(run.err, "is not Lua text under the built-in script key")) << run.err;
    EXPECT_TRUE(Has(run.err, "--script-key FILE")) << run.err;

    // With a key file given, the message names that file instead of the built-in key, so the user
    // knows which key failed.
    run = RunPlayer({"--frames", "3", "--data", content.string(), "--script-key", temp / "wrong.key"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Has(run.err, "is not Lua text under the script key of '" + (temp / "wrong.key") + "'"))
        << run.err;

    run = RunPlayer({"--frames", "3", "--data", content.string(), "--script-key", temp / "script.key"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Has(run.out, "[Log] player: Lua: AppMain ran")) << run.out;
    // Both streams are joined, so the key would be found on either.
    EXPECT_FALSE(Has(run.out + run.err, key)) << "the key is never printed";
}

TEST(PlayerRunTest, VersionAndHelpAnswerOnStandardOutput) {
    // Neither --version nor --help needs --data; both answer and end with status 0.
    PlayerResult run = RunPlayer({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // The whole output is compared, so any extra line, such as a log line, fails the test.
    EXPECT_EQ(run.out, std::string("player ") + TOLVIK_VERSION + "\n");

    run = RunPlayer({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(Has(run.out, "--script-key FILE")) << run.out;
    EXPECT_TRUE(Has(run.out, "--version")) << run.out;
}

} // namespace
