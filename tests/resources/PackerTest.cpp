/*
 * Tests the content packer both in process, through ContentSpec and ContentPacker, and as a
 * separate program started by a shell command. A spec is built in memory or read from a folder
 * with a content.json, packed into a temporary folder, and the written files are then read back
 * through the engine and the resource code. Refusals are driven by tables: a case makes bad
 * content, names a piece of the expected message, and the test then looks at the disk for anything
 * written. Several tests give the same folder to the library and to the program, so that both must
 * refuse it for the same reason. Later tests compare whole output folders by their bytes to show
 * that packing replaces everything or nothing.
 */
#include "ContentFixture.h"
#include "engine/AssetBundle.h"
#include "engine/AssetBundleManifest.h"
#include "engine/BundleFile.h"
#include "engine/BundleWriter.h"
#include "engine/TextAsset.h"
#include "resources/AssetBundleManager.h"
#include "resources/BundleOffset.h"
#include "resources/ResourceUtils.h"
#include "tools/packer/ContentPacker.h"

#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

namespace {

using namespace restest;
using packer::ContentPacker;
using packer::ContentSpec;
using packer::PackError;

class PackerTest : public ContentTest {};

// Runs the packer program (bounded by a time limit); its exit status and everything it printed.
struct ToolRun {
    // Exit code of the command, or -1 if the pipe could not be opened or the command did not end
    // by a normal exit. The tests expect 0, 1 or 2, so -1 matches none of them.
    int status;
    std::string output;
};

ToolRun RunPacker(const std::string& args) {
    // `args` goes to the shell as it is, so callers must quote paths with Quoted(). Standard error
    // is merged into standard output because the tests search one string for messages. When the
    // limit is reached, `timeout` exits with 124, so a hanging program shows up as a wrong status
    // instead of blocking the test run.
    const std::string command = "timeout 60 '" TOLVIK_PACKER "' " + args + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {-1, "popen failed"};
    std::string out;
    char buffer[512];
    size_t n;
    // Reads until fread gives 0. A short read is fine, as only the n bytes received are appended.
    // Reading to the end comes before pclose, since closing the pipe early could stop the program
    // in the middle of its output.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    // pclose returns a wait status, not the exit code: on Linux an exit code of 2 arrives as 512,
    // and WEXITSTATUS turns it back into 2.
    int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Single quotes keep spaces and shell characters in a path literal. The path itself must not
// contain a single quote, which would end the quoting.
std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

TEST_F(PackerTest, WritesBundlesManifestAndAssetList) {
    ContentSpec spec = BasicContent();
    // The script path is relative to the Lua folder. In the asset list below it becomes
    // "Assets/LuaBundle/ui/main.lua.bytes".
    spec.AddLuaScript("lua", "ui/main.lua", "return 1", Tolvik::ScriptKey::Get());
    // A slash in a bundle name makes a folder in the output, and the only direct dependency given
    // here is "ui". Both matter for the checks below.
    AddTextBundle(spec, "deep/inside", {"ui"}, {"Assets/Deep.txt"});
    packer::PackResult result = ContentPacker::Pack(spec, packaged.Path());
    // Four bundles (common, ui, lua, deep/inside) plus the manifest bundle and the asset list make
    // six.
    EXPECT_EQ(result.files.size(), 6u);
    for (const char* f : {"common", "ui", "lua", "deep/inside", "assetbundles", "assetlist.txt"})
        EXPECT_TRUE(fs::is_regular_file(PackagedBundles() / f)) << f;

    nlohmann::json list = nlohmann::json::parse(ReadFile(PackagedBundles() / "assetlist.txt"));
    std::vector<std::string> entries = list["list"];
    // Entries have the form "asset path|bundle name". Their order is part of the check: bundles in
    // the order they were added to the spec, and the assets of a bundle in their own order.
    EXPECT_EQ(entries, (std::vector<std::string>{
                           "Assets/Common/Hello.txt|common", "Assets/Common/Atlas.png|common",
                           "Assets/UI/Panel.prefab|ui", "Assets/UI/Icon.png|ui",
                           "Assets/LuaBundle/ui/main.lua.bytes|lua", "Assets/Deep.txt|deep/inside"}));

    // No offset is passed, which works because Pack was called without options and then writes the
    // engine data from the first byte on.
    engine::AssetBundle* mb =
        engine::AssetBundle::LoadFromFile((PackagedBundles() / "assetbundles").string());
    ASSERT_NE(mb, nullptr);
    EXPECT_EQ(mb->GetName(), "assetbundles");
    auto* manifest = mb->LoadAsset<engine::AssetBundleManifest>(engine::kManifestAssetName);
    ASSERT_NE(manifest, nullptr);
    EXPECT_EQ(manifest->GetAllAssetBundles(),
              (std::vector<std::string>{"common", "ui", "lua", "deep/inside"}));
    // Dependencies are followed to the end: "deep/inside" names only "ui", and "common" comes in
    // because "ui" depends on it. The direct dependency stands first.
    EXPECT_EQ(manifest->GetAllDependencies("deep/inside"), (std::vector<std::string>{"ui", "common"}));
    EXPECT_TRUE(manifest->GetAssetBundleHash("lua").IsValid());
    EXPECT_NE(manifest->GetAssetBundleHash("lua"), manifest->GetAssetBundleHash("ui"));

    engine::AssetBundle* deep =
        engine::AssetBundle::LoadFromFile((PackagedBundles() / "deep/inside").string());
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->GetName(), "deep/inside");
}

// Packs the same spec twice, bare and padded, so that any difference between the two outputs comes
// from the padding alone.
TEST_F(PackerTest, PaddingShiftsTheBundleDataButNotTheHashes) {
    ContentSpec spec = BasicContent();
    TempFolder plain;
    ContentPacker::Pack(spec, plain.Path());
    ContentPacker::Pack(spec, packaged.Path(), {.padding = true});
    for (const char* name : {"common", "ui"}) {
        SCOPED_TRACE(name);
        auto padded = fs::file_size(PackagedBundles() / name);
        auto bare = fs::file_size(plain.Path() / "assetbundles" / name);
        // The files must differ by exactly the offset that the reading side works out from the
        // bundle name. If packer and reader disagreed on it, the reader would start at the wrong
        // byte.
        EXPECT_EQ(padded - bare, Tolvik::BundleOffset::ForName(name));
        // The last argument tells the loader where the engine data start. Loading succeeds only if
        // the padding stands in front of the data and not behind them.
        EXPECT_NE(engine::AssetBundle::LoadFromFile((PackagedBundles() / name).string(), 0,
                                                    Tolvik::BundleOffset::ForName(name)),
                  nullptr);
    }
    // The manifest holds a hash for each bundle, so equal bytes mean equal hashes: they are taken
    // from the data without padding. It also shows that the manifest bundle itself is not padded,
    // and so can be opened before any offset is known.
    EXPECT_EQ(ReadFile(PackagedBundles() / "assetbundles"),
              ReadFile(plain.Path() / "assetbundles/assetbundles"));
}

TEST_F(PackerTest, TheOffsetDependsOnTheNameLengthOnly) {
    EXPECT_EQ(Tolvik::BundleOffset::ForName("abc"), Tolvik::BundleOffset::ForName("xyz"));
    // The two bytes C3 A9 are one character, so this tells a count of bytes (2) from a count of
    // characters (1).
    EXPECT_EQ(Tolvik::BundleOffset::ForName("\xC3\xA9"), Tolvik::BundleOffset::ForNameLength(2))
        << "UTF-8 bytes";
    // Lengths 0 to 199 must each give at least 64, so even an empty name would not put the data at
    // the start of the file.
    for (uint64_t n = 0; n < 200; ++n)
        EXPECT_GE(Tolvik::BundleOffset::ForNameLength(n), 64u);
}

TEST_F(PackerTest, RefusesBadContentAndWritesNothing) {
    struct Case {
        const char* what;
        // Applied to a fresh BasicContent(), which holds the bundles "common" and "ui", with "ui"
        // depending on "common".
        std::function<void(ContentSpec&)> change;
        // A piece of the PackError text, not the whole of it. It shows that the content was
        // refused for the intended reason and not for some other one.
        const char* message;
    };
    // Bundle(name) is used here both to reach an existing bundle and to add one under a new name.
    // In the first case "common" gets "ui" as its dependency while "ui" already depends on
    // "common", which closes the circle common -> ui -> common. The NUL case passes the length 3,
    // as a plain literal would end at the NUL and leave just "a". In the last case C0 AF is an
    // overlong form of the slash, which UTF-8 forbids, so it must not get through as a separator.
    const Case cases[] = {
        {"cycle", [](ContentSpec& s) { s.Bundle("common").dependencies = {"ui"}; },
         "cycle: common -> ui -> common"},
        {"self", [](ContentSpec& s) { s.Bundle("common").dependencies = {"common"}; }, "cycle"},
        {"unknown dependency", [](ContentSpec& s) { s.Bundle("ui").dependencies.push_back("none"); },
         "unknown"},
        {"twice", [](ContentSpec& s) { s.bundles.push_back(s.bundles[0]); }, "listed twice"},
        {"dot-dot", [](ContentSpec& s) { s.Bundle("../x"); }, "segment"},
        {"absolute", [](ContentSpec& s) { s.Bundle("/x"); }, "relative"},
        {"backslash", [](ContentSpec& s) { s.Bundle("a\\b"); }, "may not contain"},
        {"manifest name", [](ContentSpec& s) { s.Bundle("assetbundles"); }, "taken"},
        {"file and folder", [](ContentSpec& s) { s.Bundle("common/more"); }, "both a file and the folder"},
        {"bar in a path", [](ContentSpec& s) { s.AddText("ui", "Assets/A|B.txt", "x"); },
         "may not contain \"|\""},
        {"spaces around a path", [](ContentSpec& s) { s.AddText("ui", " Assets/A.txt", "x"); },
         "white space"},
        {"asset twice", [](ContentSpec& s) { s.AddText("ui", "assets/ui/icon.PNG", "x"); }, "listed twice"},
        {"asset twice in another Unicode case",
         [](ContentSpec& s) {
             // C3 84 and C3 A4 are the capital and small form of the same letter. The two paths
             // are equal only under Unicode case folding: lowering just A to Z would leave these
             // bytes different and miss the duplicate.
             s.AddText("ui", "Assets/\xC3\x84rger.txt", "x");
             s.AddText("ui", "assets/\xC3\xA4RGER.txt", "y");
         },
         "listed twice"},
        {"no-break space after a path", [](ContentSpec& s) { s.AddText("ui", "Assets/A.txt\xC2\xA0", "x"); },
         "white space"},
        {"no-break space before a bundle name", [](ContentSpec& s) { s.Bundle("\xC2\xA0x"); }, "white space"},
        {"bundle names differing in case", [](ContentSpec& s) { s.Bundle("UI"); }, "case-insensitive"},
        {"bundle names differing in Unicode case",
         [](ContentSpec& s) {
             // The same letter pair as a bundle name. Bundle names become file names, so on a
             // case-insensitive file system the second would overwrite the first.
             s.Bundle("\xC3\x84");
             s.Bundle("\xC3\xA4");
         },
         "case-insensitive"},
        {"file and folder in another case", [](ContentSpec& s) { s.Bundle("Common/more"); },
         "both a file and the folder"},
        {"manifest name in another case", [](ContentSpec& s) { s.Bundle("AssetBundles"); }, "taken"},
        {"NUL in a bundle name", [](ContentSpec& s) { s.Bundle(std::string("a\0b", 3)); }, "NUL"},
        // Asset paths are one key space across all bundles: the asset list maps each key to one
        // bundle.
        {"asset path in another bundle in another case",
         [](ContentSpec& s) { s.AddText("common", "assets/ui/PANEL.prefab", "x"); }, "one asset"},
        {"asset path in another bundle with a dotted capital I",
         [](ContentSpec& s) {
             // A plain capital I, to be compared with the dotted capital I (U+0130) in the other
             // bundle. Both must come out as the same key, although a simple table of upper and
             // lower case treats them differently.
             s.AddText("common", "Assets/Icon.txt", "x");
             // The literal is split after \xB0 because a hex escape takes every hex digit that
             // follows, and the "c" of "con" is one.
             s.AddText("ui",
                       "Assets/\xC4\xB0"
                       "con.txt",
                       "y");
         },
         "one asset"},
        {"asset path in another bundle with the Kelvin sign",
         [](ContentSpec& s) {
             // E2 84 AA is the Kelvin sign (U+212A), whose lower case is the ordinary "k". It
             // therefore collides with "K.txt" in the other bundle.
             s.AddText("common", "Assets/\xE2\x84\xAA.txt", "x");
             s.AddText("ui", "Assets/K.txt", "y");
         },
         "one asset"},
        {"manifest name as a folder", [](ContentSpec& s) { s.Bundle("assetbundles/x"); }, "taken"},
        {"asset list name as a folder in another case", [](ContentSpec& s) { s.Bundle("AssetList.TXT/y"); },
         "taken"},
        {"asset path not UTF-8", [](ContentSpec& s) { s.AddText("ui", "Assets/\xFF.txt", "x"); },
         "not valid UTF-8"},
        {"asset path with a cut UTF-8 sequence", [](ContentSpec& s) { s.AddText("ui", "Assets/\xC3", "x"); },
         "not valid UTF-8"},
        {"bundle name not UTF-8", [](ContentSpec& s) { s.Bundle("b\xC0\xAF"); }, "not valid UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so a change made by one case cannot cause the refusal of the
        // next.
        ContentSpec spec = BasicContent();
        c.change(spec);
        TempFolder out;
        try {
            ContentPacker::Pack(spec, out.Path());
            // Reached only if Pack did not throw. ADD_FAILURE lets the loop go on, so one wrong
            // case does not hide the others.
            ADD_FAILURE() << "packed";
        } catch (const PackError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        // Pack puts its output in a folder of this name below the target. The folder must be
        // absent altogether, not just empty.
        EXPECT_FALSE(fs::exists(out.Path() / "assetbundles"));
        // Check alone refuses it just the same.
        EXPECT_THROW(ContentPacker::Check(spec), PackError);
    }
}

TEST_F(PackerTest, PacksTheSampleContentFolder) {
    ContentSpec spec =
        ContentSpec::ReadFolder(fs::path(TOLVIK_SOURCE_DIR) / "samples/content", Tolvik::ScriptKey::Get());
    ContentPacker::Pack(spec, packaged.Path());
    // The manager is first asked for after Pack, because it looks for the manifest when it is
    // created and logs an exception if there is none. The next line checks that none was logged.
    // The cast relies on Instance() giving an AssetBundleManager.
    auto& m = *static_cast<Tolvik::AssetBundleManager*>(Tolvik::BundleManager::Instance());
    EXPECT_EQ(Exceptions(), 0);
    auto main = m.LoadAsset("Assets/LuaBundle/AppMain.lua.bytes");
    ASSERT_NE(main, nullptr);
    auto* text = engine::Cast<engine::TextAsset>(main->RawAsset());
    ASSERT_NE(text, nullptr);
    std::vector<uint8_t> plain =
        Tolvik::ResourceUtils::DecryptLuaFile(text->bytes(), Tolvik::ScriptKey::Get());
    // DecryptLuaFile returns its input when it fails, so a result that differs from the input
    // shows that decryption took place. The search for "print(" then shows that the right text
    // came out.
    EXPECT_NE(plain, text->bytes());
    EXPECT_NE(std::string(plain.begin(), plain.end()).find("print("), std::string::npos);
    auto panel = m.LoadAsset("Assets/UI/MainPanel.prefab");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->RawAsset()->GetName(), "MainPanel");
    EXPECT_NE(m.LoadAsset("Assets/Common/Welcome.txt"), nullptr);
}

TEST_F(PackerTest, ReadsAContentFolder) {
    TempFolder src;
    // The bundle covers the ways to give content: "text" holds the payload in the JSON itself,
    // "file" names a file in the folder, and "subAssets" adds objects to an asset. The "lua" entry
    // sends the scripts to bundle "a", which also has listed assets.
    WriteFile(src.Path() / "content.json", R"({
      "bundles": [
        {"name": "a", "assets": [
          {"path": "Assets/A/Click.audio", "type": "audio", "text": "{\"length\": 0.5}"},
          {"path": "Assets/A/Atlas.png", "type": "texture", "file": "atlas.png",
           "subAssets": [{"name": "Icon", "type": "texture", "text": "i"}]},
          {"path": "Assets/A/Start.scene", "type": "scene", "text": "{\"roots\": [{\"name\": \"R\"}]}"}
        ]}
      ],
      "lua": {"folder": "scripts", "bundle": "a"}
    })");
    // Three letters and no real image. The test passes only if the packer takes texture bytes
    // without decoding them.
    WriteFile(src.Path() / "atlas.png", "png");
    WriteFile(src.Path() / "scripts/AppMain.lua", "print('x')");
    WriteFile(src.Path() / "scripts/ui/panel.lua", "return {}");
    // Must be left out, as the name does not end in ".lua".
    WriteFile(src.Path() / "scripts/readme.txt", "not a script");
    ContentSpec spec = ContentSpec::ReadFolder(src.Path(), Tolvik::ScriptKey::Get());
    // Still one bundle: the scripts joined the listed bundle "a" instead of making a second one
    // with that name.
    ASSERT_EQ(spec.bundles.size(), 1u);
    const auto& assets = spec.bundles[0].assets;
    // Three listed assets and two scripts; readme.txt does not count.
    ASSERT_EQ(assets.size(), 5u);
    EXPECT_EQ(assets[0].objects[0].kind, engine::AssetKind::AudioClip);
    // The object name is the file name without folder and extension: "Assets/A/Click.audio" gives
    // "Click".
    EXPECT_EQ(assets[0].objects[0].name, "Click");
    // Object 0 is the asset itself and its sub-assets follow, so the texture with one sub-asset
    // has two objects.
    EXPECT_EQ(assets[1].objects.size(), 2u);
    EXPECT_EQ(assets[1].objects[1].name, "Icon");
    // Scripts come after the listed assets. Their path is "Assets/LuaBundle/", then the path below
    // the script folder, then ".bytes" added to the full name.
    EXPECT_EQ(assets[3].path, "Assets/LuaBundle/AppMain.lua.bytes");
    EXPECT_EQ(assets[4].path, "Assets/LuaBundle/ui/panel.lua.bytes");
}

TEST_F(PackerTest, RefusesABadContentFolder) {
    struct Case {
        const char* what;
        // An empty string stands for a folder without a content.json.
        std::string json;
        const char* message;
    };
    // These faults lie in the folder or in the JSON itself, so ReadFolder must find them before
    // there is a spec to pack. The last case has no "bundles" entry at all and still gets as far
    // as the missing Lua folder.
    const Case cases[] = {
        {"no content.json", "", "cannot read content.json"},
        {"bad JSON", "{", "not valid JSON"},
        {"unknown type",
         R"({"bundles": [{"name": "a", "assets": [{"path": "p", "type": "mesh", "text": ""}]}]})",
         "unknown asset type 'mesh'"},
        {"escaping file",
         R"({"bundles": [{"name": "a", "assets": [{"path": "p", "type": "text", "file": "../x"}]}]})",
         "must lie inside the content folder"},
        {"missing file",
         R"({"bundles": [{"name": "a", "assets": [{"path": "p", "type": "text", "file": "none"}]}]})",
         "cannot read none"},
        {"nameless sub-asset",
         R"({"bundles": [{"name": "a", "assets": [{"path": "p", "type": "text", "text": "",
             "subAssets": [{"type": "text", "text": ""}]}]}]})",
         "\"name\""},
        {"no lua folder", R"({"lua": {"folder": "none"}})", "does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder src;
        if (!c.json.empty()) WriteFile(src.Path() / "content.json", c.json);
        try {
            // The result is dropped, since only the exception matters here.
            ContentSpec::ReadFolder(src.Path(), Tolvik::ScriptKey::Get());
            ADD_FAILURE() << "read";
        } catch (const PackError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST_F(PackerTest, RefusesLinksOutOfTheContentFolderAndCaseCollisions) {
    TempFolder outside;
    WriteFile(outside.Path() / "secret.txt", "secret");
    WriteFile(outside.Path() / "lua/evil.lua", "return 'evil'");
    // The percent sign marks the place of the file name and may occur only once, because withFile
    // replaces the first one it finds.
    const std::string asset =
        R"({"bundles": [{"name": "a", "assets": [{"path": "p", "type": "text", "file": "%"}]}]})";
    // Works on a copy, so the pattern can be used again for the next case.
    auto withFile = [&](const std::string& file) {
        std::string json = asset;
        return json.replace(json.find('%'), 1, file);
    };
    struct Case {
        const char* what;
        std::string json;
        // Runs after content.json is written and adds the links or files that the case needs to
        // the content folder.
        std::function<void(const fs::path&)> make;
        const char* message;
    };
    // The link stands in a different place each time: the file itself, a folder on the way to it,
    // the whole script folder, or one script among proper ones. Checking only the last part of a
    // path would miss the second case. In the NUL case a file "x" exists, so a name cut off at the
    // NUL would be found and wrongly accepted. The remaining cases repeat name collisions from the
    // in-memory table, this time coming from JSON.
    const Case cases[] = {
        {"a linked file", withFile("linked.txt"),
         [&](const fs::path& src) { fs::create_symlink(outside.Path() / "secret.txt", src / "linked.txt"); },
         "leads out of the content folder"},
        {"a linked folder on the way", withFile("out/secret.txt"),
         [&](const fs::path& src) { fs::create_directory_symlink(outside.Path(), src / "out"); },
         "leads out of the content folder"},
        {"a linked Lua folder", R"({"lua": {"folder": "scripts"}})",
         [&](const fs::path& src) { fs::create_directory_symlink(outside.Path() / "lua", src / "scripts"); },
         "leads out of the content folder"},
        {"a linked Lua script", R"({"lua": {"folder": "scripts"}})",
         [&](const fs::path& src) {
             WriteFile(src / "scripts/main.lua", "return 1");
             // Scripts are found by walking the folder and are not named in content.json, so the
             // walk has to check each entry as well.
             fs::create_symlink(outside.Path() / "lua/evil.lua", src / "scripts/evil.lua");
         },
         "leads out of the content folder"},
        {"a NUL in a file name", R"({"bundles": [{"name": "a", "assets": [{"path": "p", "type": "text",
             "file": "x\u0000y"}]}]})",
         [](const fs::path& src) { WriteFile(src / "x", "x"); }, "NUL"},
        {"bundle names differing in case",
         R"({"bundles": [{"name": "UI", "assets": []}, {"name": "ui", "assets": []}]})",
         [](const fs::path&) {}, "case-insensitive"},
        {"asset paths of two bundles differing in case",
         R"({"bundles": [{"name": "a", "assets": [{"path": "Assets/Plain.txt", "type": "text", "text": "a"}]},
                         {"name": "b", "assets": [{"path": "assets/PLAIN.txt", "type": "text", "text": "b"}]}]})",
         [](const fs::path&) {}, "one asset"},
        {"a bundle below the asset list's name",
         R"({"bundles": [{"name": "AssetList.TXT/y", "assets": []}]})", [](const fs::path&) {}, "taken"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder src, out;
        WriteFile(src.Path() / "content.json", c.json);
        c.make(src.Path());
        try {
            // Reading and packing share one try block, because a fault may be found at either
            // stage. Only the message counts.
            ContentPacker::Pack(ContentSpec::ReadFolder(src.Path(), Tolvik::ScriptKey::Get()), out.Path());
            ADD_FAILURE() << "packed";
        } catch (const PackError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        // The program gets a subfolder that does not exist yet. Its absence afterwards shows that
        // the program did not even create the target folder.
        ToolRun run = RunPacker(Quoted(src.Path()) + " " + Quoted(out.Path() / "out"));
        // 1 is the exit status for refused content, 2 the one for a wrong command line.
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_FALSE(fs::exists(out.Path() / "out")) << "nothing written";
    }

    // A link that stays inside the content folder is followed.
    TempFolder src;
    WriteFile(src.Path() / "content.json", withFile("alias.txt"));
    WriteFile(src.Path() / "real/text.txt", "inside");
    // The link target is relative, so it is resolved from the folder that holds the link and stays
    // inside `src`.
    fs::create_symlink("real/text.txt", src.Path() / "alias.txt");
    ContentSpec spec = ContentSpec::ReadFolder(src.Path(), Tolvik::ScriptKey::Get());
    ASSERT_EQ(spec.bundles.size(), 1u);
    // The payload is the text of the linked file, not the name of the link.
    EXPECT_EQ(spec.bundles[0].assets[0].objects[0].payload, engine::BundleWriter::Bytes("inside"));
}

// Every file and folder below `root`, each with its bytes ("/" for a folder).
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    // A map is sorted by path, so two snapshots compare equal whatever order the directory walk
    // gives.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        out[e.path().lexically_relative(root).generic_string()] = e.is_directory() ? "/" : ReadFile(e.path());
    return out;
}

TEST_F(PackerTest, PackingAgainReplacesTheEarlierOutputWhole) {
    TempFolder out;
    ContentSpec first;
    // "ui/main" makes "ui" a folder in the first output. The second pack needs a file of that same
    // name, which fails if new files are merely written over old ones.
    first.AddText("ui/main", "Assets/Main.txt", "main");
    first.AddText("old", "Assets/Old.txt", "old");
    ContentPacker::Pack(first, out.Path());
    // The later pack's bundle "ui" is a folder of the earlier pack.
    ContentSpec second;
    second.AddText("ui", "Assets/Ui.txt", "ui");
    ContentPacker::Pack(second, out.Path());

    std::map<std::string, std::string> files = Snapshot(out.Path());
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files)
        names.push_back(name);
    // The expected list is in path order because it comes out of the map. The bundle "old" and the
    // folder "ui" of the first pack must be gone.
    EXPECT_EQ(names, (std::vector<std::string>{"assetbundles", "assetbundles/assetbundles",
                                               "assetbundles/assetlist.txt", "assetbundles/ui"}))
        << "only the later pack, and no staging folder";
    // Looking up a missing name here would add an empty entry to `files`. `names` was filled
    // before that, so the list checked above is not affected.
    EXPECT_NE(files["assetbundles/assetlist.txt"].find("Assets/Ui.txt|ui"), std::string::npos);
    EXPECT_EQ(files["assetbundles/assetlist.txt"].find("Old"), std::string::npos);
}

TEST_F(PackerTest, AFailedWriteLeavesTheEarlierOutputAsItWas) {
    TempFolder out;
    ContentSpec first = BasicContent();
    ContentPacker::Pack(first, out.Path());
    // Taken before the failing pack, and used for both the library and the program below.
    const std::map<std::string, std::string> before = Snapshot(out.Path());

    // The second bundle's name is longer than the file system takes, so the write fails after the
    // first bundle file is written.
    const std::string tooLong(300, 'n');
    // "a" comes first on purpose: the failure must happen when part of the new output already
    // exists, or there would be nothing to clean up.
    ContentSpec second;
    second.AddText("a", "Assets/A.txt", "a");
    second.AddText(tooLong, "Assets/Long.txt", "b");
    try {
        ContentPacker::Pack(second, out.Path());
        ADD_FAILURE() << "packed";
    } catch (const PackError& e) {
        // The file system error has to arrive as a PackError, so callers need to catch just one
        // type.
        EXPECT_NE(std::string(e.what()).find("cannot write the output"), std::string::npos) << e.what();
    }
    // Folders are part of the snapshot, so a staging folder left behind would fail this as well as
    // a changed or missing file.
    EXPECT_EQ(Snapshot(out.Path()), before);

    // The program, likewise.
    TempFolder src;
    // The raw string is closed and opened again around `tooLong` to put the same long name into
    // the JSON. The bundle before it has a normal name, as above.
    WriteFile(
        src.Path() / "content.json",
        R"({"bundles": [{"name": "a", "assets": [{"path": "Assets/A.txt", "type": "text", "text": "a"}]},
                              {"name": ")" +
            tooLong + R"(", "assets": []}]})");
    // The program writes straight to the folder that holds the first pack, so it too could damage
    // the earlier output.
    ToolRun run = RunPacker(Quoted(src.Path()) + " " + Quoted(out.Path()));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("cannot write the output"), std::string::npos) << run.output;
    EXPECT_EQ(Snapshot(out.Path()), before);
}

TEST_F(PackerTest, RefusesContentThatCannotRunWithItsFileAndLine) {
    // The template is kept in a file of its own, so errors in it can be reported with that file's
    // name and line.
    const std::string withTemplate =
        R"({"bundles": [{"name": "ui", "assets": [{"path": "Assets/UI/P.prefab", "type": "template",
            "file": "ui/P.json"}]}]})";
    // dump() turns the scene text into a quoted and escaped JSON string. Without it, the quotes
    // and line breaks of the scene would break content.json itself.
    auto withScene = [](const std::string& text) {
        return R"({"bundles": [{"name": "s", "assets": [{"path": "Assets/S.scene", "type": "scene", "text": )" +
               nlohmann::json(text).dump() + "}]}]}";
    };
    const std::string withLua = R"({"lua": {"folder": "lua"}})";
    struct Case {
        const char* what;
        // File name below the content folder, and its text.
        std::map<std::string, std::string> files;
        // Every one of these pieces must occur in the message.
        std::vector<std::string> says;
    };
    // Content from a file is reported as file and line, inline content by its asset path. In the
    // first case the stray brace stands after two line breaks, hence "ui/P.json:3:". In the
    // unknown field case the "fields" entry is on the third line too, so the position must be that
    // of the field and not of the component before it. A length of 1e300 is a valid JSON number
    // but far beyond the largest float, about 3.4e38, and counts as no usable length.
    const Case cases[] = {
        {"a template that is not JSON",
         {{"content.json", withTemplate}, {"ui/P.json", "{\n  \"name\": \"P\",\n  \"children\": [}\n"}},
         {"ui/P.json:3:", "not JSON"}},
        {"a template with an unknown component type",
         {{"content.json", withTemplate},
          {"ui/P.json",
           "{\n  \"name\": \"P\",\n  \"components\": [\n    {\"type\": \"Tolvik.NoSuchView\"}\n  ]\n}\n"}},
         {"ui/P.json:4:", "unknown component type 'Tolvik.NoSuchView'"}},
        {"a template with an unknown field",
         {{"content.json", withTemplate},
          {"ui/P.json", "{\"name\": \"P\", \"components\": [\n{\"type\": \"Engine.Transform\",\n"
                        " \"fields\": {\"noSuchField\": 1}}]}"}},
         {"ui/P.json:3:", "unknown field 'noSuchField'"}},
        {"a template without a name",
         {{"content.json", withTemplate}, {"ui/P.json", "{\"children\": []}"}},
         {"ui/P.json", "needs a \"name\""}},
        {"a scene with an unknown component type",
         {{"content.json",
           withScene("{\"roots\": [{\"name\": \"R\", \"components\": [{\"type\": \"Nope\"}]}]}")}},
         {"asset 'Assets/S.scene'", "unknown component type 'Nope'"}},
        {"a scene without roots",
         {{"content.json", withScene("{\"root\": []}")}},
         {"asset 'Assets/S.scene'", "\"roots\""}},
        {"a scene that is not JSON",
         {{"content.json", withScene("{\"roots\":\n[")}},
         {"asset 'Assets/S.scene'", "line 2", "not JSON"}},
        {"an audio clip without a length",
         {{"content.json",
           R"({"bundles": [{"name": "a", "assets": [{"path": "Assets/C.audio", "type": "audio",
             "text": "{\"seconds\": 1}"}]}]})"}},
         {"asset 'Assets/C.audio'", "needs a \"length\""}},
        {"an audio clip longer than a float holds",
         {{"content.json",
           R"({"bundles": [{"name": "a", "assets": [{"path": "Assets/C.audio", "type": "audio",
             "file": "c.json"}]}]})"},
          {"c.json", "{\"length\": 1e300}"}},
         {"c.json", "needs a \"length\""}},
        {"a Lua syntax error",
         {{"content.json", withLua},
          {"lua/AppMain.lua", "return 1\n"},
          {"lua/ui/main.lua", "local x = 1\nlocal y = = 2\nreturn x\n"}},
         {"lua/ui/main.lua:2:", "unexpected symbol near '='"}},
        {"a Lua syntax error after a byte-order mark",
         {{"content.json", withLua}, {"lua/AppMain.lua", "\xEF\xBB\xBFreturn ]\n"}},
         {"lua/AppMain.lua:1:"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder src, out;
        for (const auto& [name, text] : c.files)
            WriteFile(src.Path() / name, text);
        try {
            // No Pack call is needed: templates, scenes, audio data and scripts are checked while
            // the folder is read.
            ContentSpec::ReadFolder(src.Path(), Tolvik::ScriptKey::Get());
            ADD_FAILURE() << "read";
        } catch (const PackError& e) {
            for (const std::string& s : c.says)
                EXPECT_NE(std::string(e.what()).find(s), std::string::npos) << e.what();
        }
        ToolRun run = RunPacker(Quoted(src.Path()) + " " + Quoted(out.Path() / "out"));
        EXPECT_EQ(run.status, 1) << run.output;
        // The program has to print the same pieces, so its user sees the place of the error too.
        for (const std::string& s : c.says)
            EXPECT_NE(run.output.find(s), std::string::npos) << run.output;
        EXPECT_FALSE(fs::exists(out.Path() / "out")) << "nothing written";
    }
}

TEST_F(PackerTest, TheToolChecksScriptsWithoutRunningThemAndKnowsTheFrameworkTypes) {
    TempFolder src, out;
    WriteFile(src.Path() / "content.json",
              R"({"bundles": [{"name": "ui", "assets": [{"path": "Assets/UI/P.prefab", "type": "template",
                  "file": "ui/P.json"}]}], "lua": {"folder": "lua"}})");
    // The program must know the framework's own component types, or it would refuse valid
    // templates as it does "Tolvik.NoSuchView" above.
    WriteFile(
        src.Path() / "ui/P.json",
        R"({"name": "P", "components": [{"type": "Tolvik.UITween.EasyTween"}, {"type": "Tolvik.ADManager"}]})");
    // Correct as syntax but raises an error as soon as it runs, which tells a compile check from
    // an execution.
    WriteFile(src.Path() / "lua/AppMain.lua", "error('this script is never run by the packer')\n");
    ToolRun run = RunPacker(Quoted(src.Path()) + " " + Quoted(out.Path() / "out"));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("never run"), std::string::npos) << run.output;
    // The "lua" entry of content.json names no bundle, so the scripts go to one called "lua".
    EXPECT_TRUE(fs::is_regular_file(out.Path() / "out/assetbundles/lua"));
}

// ---- the command-line tool ----

TEST_F(PackerTest, TheToolPacksAFolderWithPaddingAndAKeyFile) {
    // Only the first 8 characters take part in the cipher. They must differ from those of the
    // default key, or the check against that key below would mean nothing.
    const std::string key = "Zy8!kP3@wQ5#rT7$uV9%xB2^m";
    TempFolder work;
    WriteFile(work.Path() / "key.txt", key + "\n");
    const fs::path sample = fs::path(TOLVIK_SOURCE_DIR) / "samples/content";
    ToolRun run = RunPacker(Quoted(sample) + " " + Quoted(work.Path() / "padded") + " --padding --key-file " +
                            Quoted(work.Path() / "key.txt"));
    ASSERT_EQ(run.status, 0) << run.output;
    // Looks for the first 8 characters, so even a shortened print of the key would be noticed.
    EXPECT_EQ(run.output.find(key.substr(0, 8)), std::string::npos) << "the key is never printed";

    const fs::path bundles = work.Path() / "padded/assetbundles";
    for (const char* f : {"assetbundles", "assetlist.txt", "common", "ui", "lua"})
        EXPECT_TRUE(fs::is_regular_file(bundles / f)) << f;
    // Read from byte 0, the loader meets padding instead of engine data and gives null. The next
    // check reads the same file with the right offset.
    EXPECT_EQ(engine::AssetBundle::LoadFromFile((bundles / "ui").string(), 0, 0), nullptr) << "padded";
    EXPECT_NE(
        engine::AssetBundle::LoadFromFile((bundles / "ui").string(), 0, Tolvik::BundleOffset::ForName("ui")),
        nullptr);
    engine::AssetBundle* lua = engine::AssetBundle::LoadFromFile((bundles / "lua").string(), 0,
                                                                 Tolvik::BundleOffset::ForName("lua"));
    ASSERT_NE(lua, nullptr);
    auto* script = lua->LoadAsset<engine::TextAsset>("Assets/LuaBundle/AppMain.lua.bytes");
    ASSERT_NE(script, nullptr);
    std::vector<uint8_t> plain = Tolvik::ResourceUtils::DecryptLuaFile(script->bytes(), key);
    EXPECT_NE(std::string(plain.begin(), plain.end()).find("print("), std::string::npos);
    // With the wrong key DecryptLuaFile fails and hands its input back, so equality shows that the
    // key file was really used.
    EXPECT_EQ(Tolvik::ResourceUtils::DecryptLuaFile(script->bytes(), Tolvik::ScriptKey::Get()),
              script->bytes())
        << "not encrypted with the default key";
    // Comes after the last use of `script`, which belongs to this bundle. Both pointers are set
    // again further down.
    lua->Unload(true);

    // Without options: padded bundles, as the player reads them, and the framework's script key
    // setting.
    run = RunPacker(Quoted(sample) + " " + Quoted(work.Path() / "default"));
    ASSERT_EQ(run.status, 0) << run.output;
    {
        // The same files as with --padding but for the Lua bundle (another key) and the manifest
        // that holds its hash.
        std::map<std::string, std::string> padded = Snapshot(work.Path() / "padded");
        std::map<std::string, std::string> byDefault = Snapshot(work.Path() / "default");
        // erase returning 1 shows that each file was there in both outputs. With these two taken
        // out, everything else must match byte for byte.
        for (const char* f : {"assetbundles/lua", "assetbundles/assetbundles"}) {
            EXPECT_EQ(padded.erase(f), 1u) << f;
            EXPECT_EQ(byDefault.erase(f), 1u) << f;
        }
        EXPECT_EQ(byDefault, padded);
    }
    lua = engine::AssetBundle::LoadFromFile((work.Path() / "default/assetbundles/lua").string(), 0,
                                            Tolvik::BundleOffset::ForName("lua"));
    ASSERT_NE(lua, nullptr);
    script = lua->LoadAsset<engine::TextAsset>("Assets/LuaBundle/AppMain.lua.bytes");
    ASSERT_NE(script, nullptr);
    plain = Tolvik::ResourceUtils::DecryptLuaFile(script->bytes(), Tolvik::ScriptKey::Get());
    EXPECT_NE(std::string(plain.begin(), plain.end()).find("print("), std::string::npos);
    lua->Unload(true);

    // --no-padding: the engine data start at byte 0 (for a framework that reads bundles unpadded).
    run = RunPacker(Quoted(sample) + " " + Quoted(work.Path() / "plain") + " --no-padding");
    ASSERT_EQ(run.status, 0) << run.output;
    for (const char* f : {"common", "ui", "lua"}) {
        // "TVKB" stands at the start of the engine data. In the default output the padding comes
        // first, so the file must not begin with it.
        EXPECT_TRUE(ReadFile(work.Path() / "plain/assetbundles" / f).starts_with("TVKB")) << f;
        EXPECT_FALSE(ReadFile(work.Path() / "default/assetbundles" / f).starts_with("TVKB")) << f;
    }
    // The two options contradict each other, which is an error of the command line and not of the
    // content.
    EXPECT_EQ(
        RunPacker(Quoted(sample) + " " + Quoted(work.Path() / "both") + " --padding --no-padding").status, 2);
}

TEST_F(PackerTest, TheToolReportsUsageAndContentErrors) {
    TempFolder work;
    const std::string sample = Quoted(fs::path(TOLVIK_SOURCE_DIR) / "samples/content");
    const std::string out = Quoted(work.Path() / "out");
    // A key of five characters, where at least 8 are needed.
    WriteFile(work.Path() / "short.txt", "Sh0rt\n");
    struct Case {
        const char* what;
        std::string args;
        // 0 for success, 1 for content or a key that was read but refused, 2 for a command line
        // that cannot be used. A key file that cannot be read counts as the last kind, a key that
        // is too short as the second.
        int status;
        const char* message;
    };
    // `work` holds no content.json, so it can serve as a bad content folder. The last case has two
    // valid folders, yet --version wins and nothing is packed.
    const Case cases[] = {
        {"no arguments", "", 2, "usage: tolvik-packer"},
        {"one folder", sample, 2, "usage: tolvik-packer"},
        {"unknown option", sample + " " + out + " --fast", 2, "unknown option '--fast'"},
        {"key file missing", sample + " " + out + " --key-file", 2, "--key-file needs a file"},
        {"key file unreadable", sample + " " + out + " --key-file " + Quoted(work.Path() / "none"), 2, ""},
        {"no content.json", Quoted(work.Path()) + " " + out, 1, "cannot read content.json"},
        {"key too short", sample + " " + out + " --key-file " + Quoted(work.Path() / "short.txt"), 1,
         "fewer than 8 characters"},
        {"version", "--version", 0, "tolvik-packer "},
        {"version with other arguments", sample + " " + out + " --version", 0, "tolvik-packer "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ToolRun run = RunPacker(c.args);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        // Checked for every case, although only one of them reads the short key: an error about
        // the key must not quote it.
        EXPECT_EQ(run.output.find("Sh0rt"), std::string::npos) << "the key is never printed";
        EXPECT_FALSE(fs::exists(work.Path() / "out")) << "nothing written";
    }
    EXPECT_EQ(RunPacker("--help").status, 0);
}

} // namespace
