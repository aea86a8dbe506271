/*
 * Runs the manager over packed content on disk, from reading the index to unloading bundles. An
 * asset path is lower-cased and looked up in the asset list, which names a bundle; the bundle's
 * file is taken from the hot-update folder before the packaged data, its dependencies are loaded
 * from the manifest, and the handle then gives the asset. The first Instance() call creates the
 * manager and reads the index, so files have to be changed before it, or followed by
 * ResetAssetBundle. Async work lands when a test steps frames. A failed loader keeps its error
 * until Dispose drops it.
 */
#include "resources/AssetBundleManager.h"

#include "ContentFixture.h"
#include "engine/AppPackage.h"
#include "engine/AssetBundle.h"
#include "engine/BundleWriter.h"
#include "engine/GameObject.h"
#include "engine/Resources.h"
#include "engine/Scene.h"
#include "engine/TextAsset.h"
#include "engine/Texture2D.h"
#include "platform/AndroidAssetHelper.h"
#include "resources/AssetBundleAsset.h"
#include "resources/AssetBundleAssetLoadRequest.h"
#include "resources/BundleOffset.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace restest;
using Tolvik::AssetBundleLoader;
using Tolvik::AssetBundleManager;
using Tolvik::BundleManager;
using State = AssetBundleLoader::State;

class AssetBundleManagerTest : public ContentTest {
protected:
    // Packs without touching the manager, so a test can still change files before its first
    // Manager() call reads them.
    void SetUp() override { Pack(BasicContent()); }

    AssetBundleManager& Manager() { return *static_cast<AssetBundleManager*>(BundleManager::Instance()); }
    // Gives null for a name without a loader, since many tests check that a loader has gone or was
    // not kept.
    std::shared_ptr<AssetBundleLoader> Loader(const std::string& name) {
        auto it = Manager().Loaders().find(name);
        return it == Manager().Loaders().end() ? nullptr : it->second;
    }
    // Asks the engine, not the manager, so it also shows bundles that are open although no loader
    // knows them.
    std::vector<std::string> OpenBundles() {
        std::vector<std::string> out;
        for (engine::AssetBundle* b : engine::AssetBundle::GetAllLoadedAssetBundles())
            out.push_back(b->GetName());
        return out;
    }
    // A null asset or one that is not text gives a marker string, so a failed load shows up as a
    // mismatch and not as a crash.
    static std::string TextOf(const std::shared_ptr<Tolvik::Asset>& asset) {
        auto* t = asset ? engine::Cast<engine::TextAsset>(asset->RawAsset()) : nullptr;
        return t ? t->text() : "<none>";
    }
    // Replaces the packaged asset list. A manager that has already read its index does not notice.
    void WriteList(const std::string& json) { WriteFile(PackagedBundles() / "assetlist.txt", json); }
};

// ---- the content index ----

TEST_F(AssetBundleManagerTest, ReadsTheIndexAndCreatesTheHotUpdateFolder) {
    // The folder is absent until the first Manager() call, which shows that creating the manager
    // makes it.
    EXPECT_FALSE(fs::exists(HotUpdateRoot()));
    AssetBundleManager& m = Manager();
    EXPECT_TRUE(fs::is_directory(HotUpdateRoot()));
    EXPECT_TRUE(m.AssetExists("assets/common/HELLO.txt"));
    EXPECT_EQ(m.AssetBundleName("Assets/UI/Icon.png"), "ui");
    EXPECT_TRUE(OpenBundles().empty()) << "the manifest bundle is closed again";
    EXPECT_EQ(m.GetAssetBundleHash("ui").size(), 32u);
    // Thirty-two zeros is the answer for an unknown bundle, so a known one must give something
    // else.
    EXPECT_NE(m.GetAssetBundleHash("ui"), std::string(32, '0'));
    EXPECT_EQ(m.GetAssetBundleHash("none"), std::string(32, '0'));
    EXPECT_EQ(Exceptions(), 0);
    EXPECT_EQ(Errors(), 0);
}

TEST_F(AssetBundleManagerTest, ANewManagerReadsTheHotUpdateIndexThroughItself) {
    packer::ContentSpec v2 = BasicContent();
    v2.AddText("ui", "Assets/UI/New.txt", "new");
    packer::ContentPacker::Pack(v2, HotUpdateRoot());
    // With debug messages on, reading the hot-update list leaves the log line that is counted
    // below.
    Hub().showDebugMessage = true;
    log.Clear();
    // Reading the hot-update asset list reaches BundleManager::Instance() from inside the manager's
    // own creation: that access gets the manager being created, not a second one.
    AssetBundleManager& m = Manager();
    EXPECT_EQ(Exceptions(), 0);
    // If the access from inside the creation had made its own manager, two objects would be found
    // here.
    EXPECT_EQ(engine::Scenes().FindObjectsOfType(BundleManager::StaticType()).size(), 1u);
    EXPECT_EQ(BundleManager::Instance(), &m);
    EXPECT_EQ(Infos("读取热更目录文件:" + (HotUpdateRoot() / "assetbundles/assetlist.txt").string()), 1);
    EXPECT_EQ(TextOf(m.LoadAsset("Assets/UI/New.txt")), "new");
}

TEST_F(AssetBundleManagerTest, AssetListEntriesAreReadAsTheFormatSays) {
    WriteList(
        R"({"list": ["Assets/UI/Main.png|ui", "assets/ui/main.png|ui2", "  Assets/A.txt |  data ", "a||b",
                           "x|y|z", "onlypath", "|b", "   |   ", "", 7], "other": 1})");
    AssetBundleManager& m = Manager();
    // Both spellings of the path fold to one key, and the later entry wins the lookup.
    EXPECT_EQ(m.AssetBundleName("ASSETS/UI/MAIN.PNG"), "ui2");
    // The per-bundle lists are filled entry by entry, so the path stays listed under ui although
    // the lookup now leads to ui2.
    EXPECT_EQ(m.BundleAssets().at("ui"), std::vector<std::string>{"assets/ui/main.png"});
    EXPECT_EQ(m.BundleAssets().at("ui2"), std::vector<std::string>{"assets/ui/main.png"});
    EXPECT_EQ(m.AssetBundleName("assets/a.txt"), "data");
    // Empty parts are skipped, so "a||b" reads as a and b; in "x|y|z" the third part is ignored.
    EXPECT_EQ(m.AssetBundleName("a"), "b");
    EXPECT_EQ(m.AssetBundleName("x"), "y");
    EXPECT_FALSE(m.AssetExists("onlypath"));
    // The four are "onlypath", "|b", the entry of blanks around a bar, and the empty string; the
    // fifth is the number 7. Each is reported and skipped, and the rest of the list is still read.
    EXPECT_EQ(Errors("assetlist.txt"), 5) << "four entries without both parts and one that is no text";
    EXPECT_EQ(Exceptions(), 0);
}

TEST_F(AssetBundleManagerTest, KeysAreLowerCasedAndTrimmedOverUnicode) {
    // "Ärger", then a no-break space and an em space around the parts of the second entry.
    WriteList("{\"list\": [\"Assets/\xC3\x84rger.txt|umlaut\", "
              "\"Assets/N.txt\xC2\xA0|\xE2\x80\x83nbsp\xC2\xA0\"]}");
    AssetBundleManager& m = Manager();
    // The list holds the capital letter and the query the small one, so folding just the ASCII
    // letters would miss it.
    EXPECT_EQ(m.AssetBundleName("assets/\xC3\xA4rger.txt"), "umlaut");
    EXPECT_EQ(m.AssetBundleName("ASSETS/\xC3\x84RGER.TXT"), "umlaut");
    EXPECT_EQ(m.AssetBundleName("assets/n.txt"), "nbsp");
    EXPECT_EQ(m.BundleAssets().at("umlaut"), std::vector<std::string>{"assets/\xC3\xA4rger.txt"});
    log.Clear();
    EXPECT_EQ(m.LoadAsset("Assets/\xC3\x96l.txt"), nullptr);
    // The message shows the folded key that was looked up, not the path as the caller wrote it.
    EXPECT_EQ(Errors("CANNOT locate assets/\xC3\xB6l.txt in assetlist!"), 1);
}

TEST_F(AssetBundleManagerTest, AnAssetLoadsUnderAnyUnicodeCaseOfItsPath) {
    // The asset list finds the bundle and the bundle finds its entry by the same rule.
    packer::ContentSpec spec = BasicContent();
    spec.AddText("common", "Assets/\xC3\x84rger.txt", "umlaut");
    Pack(spec);
    // If the two sides folded differently, the list would still name common, but the bundle would
    // not find the entry inside it.
    EXPECT_EQ(TextOf(Manager().LoadAsset("assets/\xC3\xA4rger.txt")), "umlaut");
    EXPECT_EQ(TextOf(Manager().LoadAsset("ASSETS/\xC3\x84RGER.TXT")), "umlaut");
    EXPECT_EQ(Errors(), 0);
}

TEST_F(AssetBundleManagerTest, ABundleNameHoldingANulByteIsRefused) {
    // The file assetbundles/common exists; the name must not reach it by being cut at the NUL.
    WriteList(R"({"list": ["Assets/Common/Hello.txt|common\u0000junk"]})");
    AssetBundleManager& m = Manager();
    log.Clear();
    EXPECT_EQ(m.LoadAsset("Assets/Common/Hello.txt"), nullptr);
    // The NUL byte is written out as a backslash and a zero, so the log line stays readable and
    // whole.
    EXPECT_EQ(Errors("Refused the resource path 'assetbundles/common\\0junk'"), 1);
    // A refused path counts as a file that was not found, so the load ends with the usual error as
    // well.
    EXPECT_EQ(Errors("CANNOT locate file: common"), 1);
    EXPECT_TRUE(OpenBundles().empty());
}

TEST_F(AssetBundleManagerTest, ABrokenAssetListIsAClearError) {
    struct Case {
        std::string text, message;
    };
    // In the byte-order mark case the JSON behind the mark is valid; the message has to name the
    // mark, as a syntax error would mislead whoever edits the file.
    const Case cases[] = {
        {"{\"list\": [", "assetlist.txt is not valid JSON"},
        {"{\"items\": []}", "assetlist.txt has no \"list\" array"},
        {"{\"list\": null}", "assetlist.txt has no \"list\" array"},
        {"[\"a|b\"]", "must hold a JSON object"},
        {"\xEF\xBB\xBF{\"list\": []}", "byte-order mark"},
        {"", "not valid JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WriteList(c.text);
        log.Clear();
        AssetBundleManager& m = Manager();
        // The problem is logged as an exception and does not reach the caller: Instance() still
        // returns a manager, but with an empty index that finds nothing.
        EXPECT_EQ(Exceptions(c.message), 1);
        EXPECT_FALSE(m.AssetExists("Assets/UI/Icon.png"));
        EXPECT_EQ(m.LoadBundle("ui", false), nullptr);
        // A new manager is needed for each case, because the index is read on creation. The frame
        // lets the old object go before the next Manager() call.
        BundleManager::DoDispose();
        Frames(1);
    }
}

TEST_F(AssetBundleManagerTest, ABrokenOrMissingManifestBundleIsAClearError) {
    const fs::path manifest = PackagedBundles() / "assetbundles";
    engine::BundleWriter noManifest("assetbundles");
    // The asset has the expected name but is a text, so finding the name alone must not be enough.
    noManifest.AddAsset("AssetBundleManifest", {{engine::AssetKind::Text, "AssetBundleManifest", {1}}});
    std::vector<uint8_t> good;
    {
        std::vector<uint8_t> bytes = engine::File::ReadAllBytes(manifest.string());
        // Saved before the first case deletes the file; the truncated case cuts its bytes from
        // this copy.
        good = bytes;
    }
    struct Case {
        const char* what;
        std::function<void()> change;
        const char* message;
    };
    const Case cases[] = {
        {"missing", [&] { fs::remove(manifest); }, "CANNOT locate the AssetBundleManifest file!"},
        {"no manifest inside", [&] { engine::File::WriteAllBytes(manifest.string(), noManifest.Write()); },
         "The manifest bundle holds no AssetBundleManifest"},
        {"truncated",
         [&] {
             engine::File::WriteAllBytes(manifest.string(),
                                         std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2));
         },
         "The manifest bundle cannot be opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        log.Clear();
        AssetBundleManager& m = Manager();
        EXPECT_EQ(Exceptions(c.message), 1);
        EXPECT_TRUE(OpenBundles().empty());
        // The file of ui is untouched. The load fails because its dependencies cannot be known
        // without the manifest.
        EXPECT_EQ(m.LoadBundle("ui", false), nullptr);
        BundleManager::DoDispose();
        Frames(1);
    }
}

TEST_F(AssetBundleManagerTest, QueriesAndTheirErrors) {
    AssetBundleManager& m = Manager();
    log.Clear();
    // Queries for an unknown path answer without a log line; the loads that follow report theirs.
    EXPECT_FALSE(m.AssetExists("Assets/None.TXT"));
    EXPECT_EQ(m.AssetBundleName("Assets/None.TXT"), std::nullopt);
    EXPECT_EQ(Errors(), 0);
    EXPECT_EQ(m.LoadAsset("Assets/None.TXT"), nullptr);
    EXPECT_EQ(Errors("CANNOT locate assets/none.txt in assetlist!"), 1);
    EXPECT_EQ(m.LoadBundle("nosuch", false), nullptr);
    EXPECT_EQ(Errors("CANNOT find AssetBundle: nosuch"), 1);
    // An unknown bundle still gives a request object, already finished and with progress 1, so
    // callers can wait on it without a null check.
    auto r = m.LoadBundleAsync("nosuch", false);
    EXPECT_FALSE(r->KeepWaiting());
    EXPECT_EQ(r->Bundle(), nullptr);
    EXPECT_FLOAT_EQ(r->LoadProgress(), 1.0f);
    EXPECT_EQ(Errors("CANNOT find AssetBundle: nosuch"), 2);
    auto a = m.LoadAssetAsync("Assets/None.TXT");
    EXPECT_FALSE(a->KeepWaiting());
    EXPECT_EQ(a->Asset(), nullptr);
}

// ---- synchronous loads ----

TEST_F(AssetBundleManagerTest, SyncLoadsBringTheirDependencies) {
    AssetBundleManager& m = Manager();
    // One call for an asset loads ui and, through the manifest, common.
    std::shared_ptr<Tolvik::Asset> panel = m.LoadAsset("Assets/UI/Panel.prefab");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->AssetName(), "Assets/UI/Panel.prefab");
    EXPECT_EQ(Loader("ui")->state, State::Complete);
    ASSERT_NE(Loader("common"), nullptr);
    EXPECT_EQ(Loader("common")->bundle->depRefCount, 1);
    EXPECT_EQ(Loader("ui")->bundle->deps->size(), 1u);
    EXPECT_EQ(m.CollectDepAssetBundleBundles("ui"), *Loader("ui")->bundle->deps);
    EXPECT_EQ(TextOf(m.LoadAsset("Assets/Common/Hello.txt")), "hello");
    // The asset exists but is no text, so asking for that type gives null.
    EXPECT_EQ(m.LoadAsset("Assets/UI/Icon.png", engine::TextAsset::StaticType()), nullptr);
    auto all = m.LoadAssetWithSubAssets("Assets/Common/Atlas.png", engine::Texture2D::StaticType());
    ASSERT_TRUE(all.has_value());
    ASSERT_EQ(all->size(), 3u);
    for (auto& a : *all)
        EXPECT_EQ(a->AssetName(), "Assets/Common/Atlas.png");
    // No value means that the bundle could not be found or loaded. An empty list would mean a
    // loaded bundle without such an asset.
    EXPECT_FALSE(m.LoadAssetWithSubAssets("Assets/None").has_value());
    // Loading a bundle that is already there returns the same handle.
    EXPECT_EQ(m.LoadBundle("ui", false), Loader("ui")->bundle);
}

TEST_F(AssetBundleManagerTest, ASyncLoadMeetingAnAsyncDependencyFailsUntilItCompletes) {
    AssetBundleManager& m = Manager();
    // common is now in flight. A synchronous load cannot wait for frames to pass, so it has to
    // fail as long as this lasts.
    m.LoadBundleAsync("common", false);
    log.Clear();
    EXPECT_EQ(m.LoadBundle("ui", false), nullptr);
    EXPECT_EQ(Errors("AssetBundleLoader 'common' is loading aync, CANNOT load sync!"), 1);
    // The failed attempt leaves no loader for ui. One left in state Error would refuse the later
    // load, which succeeds once common has landed.
    EXPECT_EQ(Loader("ui"), nullptr);
    EXPECT_EQ(m.LoadBundle("common", false), nullptr);
    EXPECT_EQ(Errors("AssetBundleLoader 'common' is loading aync, CANNOT load sync!"), 2);
    Frames(1);
    EXPECT_NE(m.LoadBundle("ui", false), nullptr);
}

TEST_F(AssetBundleManagerTest, AMissingBundleFileFailsAndStaysFailed) {
    const fs::path ui = PackagedBundles() / "ui";
    // Moved out of the bundle folder, while the index goes on listing ui.
    fs::rename(ui, packaged.Path() / "ui.saved");
    AssetBundleManager& m = Manager();
    log.Clear();
    EXPECT_EQ(m.LoadBundle("ui", false), nullptr);
    EXPECT_EQ(Errors("CANNOT locate file: ui"), 1);
    EXPECT_EQ(Loader("ui")->state, State::Error);
    // The file is back, yet the next two loads fail: the loader in state Error answers from
    // memory, and the count of error lines stays at 1.
    fs::rename(packaged.Path() / "ui.saved", ui);
    EXPECT_EQ(m.LoadBundle("ui", false), nullptr);
    EXPECT_EQ(m.LoadAsset("Assets/UI/Icon.png"), nullptr);
    EXPECT_EQ(Errors("CANNOT locate file"), 1) << "the failed loader answers without looking again";
    // Dispose drops the failed loader, so the next load looks at the disk again.
    m.Dispose();
    EXPECT_NE(m.LoadBundle("ui", false), nullptr) << "a disposed manager loads anew";
}

TEST_F(AssetBundleManagerTest, DamagedBundleFilesFailWithAClearError) {
    const fs::path ui = PackagedBundles() / "ui";
    std::vector<uint8_t> bytes = engine::File::ReadAllBytes(ui.string());
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    std::vector<uint8_t> flipped = bytes;
    // Flipping one byte near the end leaves the length right, so the damage can be noticed from
    // the content alone.
    flipped[flipped.size() - 2] ^= 0xFF;
    const Case cases[] = {
        {"truncated", std::vector<uint8_t>(bytes.begin(), bytes.end() - 5), "truncated"},
        {"corrupt", flipped, "corrupt"},
        {"empty", {}, "not a bundle file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::File::WriteAllBytes(ui.string(), c.bytes);
        AssetBundleManager& m = Manager();
        // Drops the failed loader of the round before; otherwise the new bytes would not be read
        // at all.
        m.Dispose();
        log.Clear();
        EXPECT_EQ(m.LoadAsset("Assets/UI/Icon.png"), nullptr);
        EXPECT_EQ(Errors(c.message), 1);
        EXPECT_EQ(Errors("AssetBundle.LoadFromFile failed: " + ui.string()), 1);
        // The request is finished without a frame passing, because the synchronous load above has
        // already put ui in state Error.
        auto r = m.LoadAssetAsync("Assets/UI/Icon.png");
        EXPECT_FALSE(r->KeepWaiting()) << "the failed loader answers at once";
    }
}

TEST_F(AssetBundleManagerTest, BundleNamesThatLeaveTheContentRootsAreRefused) {
    // Real bundle files where "assetbundles/<name>" would lead if the names were followed.
    engine::BundleWriter outside("../outside");
    outside.AddAsset("Assets/Out.txt",
                     {{engine::AssetKind::Text, "Out", engine::BundleWriter::Bytes("out")}});
    engine::File::WriteAllBytes((packaged.Path() / "outside").string(), outside.Write());
    engine::BundleWriter secret("../../secret");
    secret.AddAsset("Assets/Secret.txt",
                    {{engine::AssetKind::Text, "Secret", engine::BundleWriter::Bytes("s")}});
    fs::create_directories(HotUpdateRoot());
    engine::File::WriteAllBytes((writable.Path() / "secret").string(), secret.Write());
    WriteList(R"({"list": ["Assets/Out.txt|../outside", "Assets/Secret.txt|../../secret"]})");

    AssetBundleManager& m = Manager();
    log.Clear();
    // The first name is tried with a synchronous load and the second with an asynchronous one, as
    // both ways have to refuse such a path.
    EXPECT_EQ(m.LoadAsset("Assets/Out.txt"), nullptr);
    EXPECT_EQ(Errors("Refused the resource path 'assetbundles/../outside'"), 1);
    EXPECT_EQ(Errors("CANNOT locate file: ../outside"), 1);
    auto r = m.LoadAssetAsync("Assets/Secret.txt");
    Frames(2);
    EXPECT_FALSE(r->KeepWaiting());
    EXPECT_EQ(r->Asset(), nullptr);
    EXPECT_EQ(Errors("Refused the resource path 'assetbundles/../../secret'"), 1);
    EXPECT_EQ(Errors("CANNOT locate file: ../../secret"), 1);
    // The bundle files do exist where the names point, so an empty list shows that the refusal
    // came before anything was opened.
    EXPECT_TRUE(OpenBundles().empty());
}

TEST_F(AssetBundleManagerTest, TheHotUpdateCopyOfABundleWins) {
    packer::ContentSpec v2;
    v2.AddText("common", "Assets/Common/Hello.txt", "hello from the hot update");
    packer::ContentPacker::Pack(v2, HotUpdateRoot());
    // Without its own asset list and manifest, the hot-update folder has no index, and the
    // packaged one is used. The new text can then come just from the choice of folder made for the
    // single bundle file.
    fs::remove(HotUpdateRoot() / "assetbundles/assetlist.txt");
    fs::remove(HotUpdateRoot() / "assetbundles/assetbundles");
    EXPECT_EQ(TextOf(Manager().LoadAsset("Assets/Common/Hello.txt")), "hello from the hot update");
}

// ---- asynchronous loads ----

engine::Routine WaitFor(std::shared_ptr<Tolvik::AssetLoadRequest> r, std::shared_ptr<Tolvik::Asset>& out) {
    // Waiting on the request is also what asks it, and so what starts the asset load once the
    // bundle is there.
    co_await r;
    // Written after the request has finished, so out stays null while the routine is waiting.
    out = r->Asset();
}

TEST_F(AssetBundleManagerTest, AsyncAssetLoadsWaitForTheirBundle) {
    AssetBundleManager& m = Manager();
    auto request = m.LoadAssetAsync("Assets/UI/Panel.prefab");
    EXPECT_EQ(Loader("ui")->state, State::Loading);
    std::shared_ptr<Tolvik::Asset> got;
    eng.StartRoutine(nullptr, WaitFor(request, got));
    // The first frame opens the bundle file. The asset load follows when the routine asks the
    // request again, which is why two more frames are stepped before the result is checked.
    Frames(1);
    EXPECT_EQ(got, nullptr) << "the bundle landed; the asset load starts when the request is asked";
    Frames(2);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->AssetName(), "Assets/UI/Panel.prefab");
    EXPECT_NE(engine::Cast<engine::GameObject>(got->RawAsset()), nullptr);

    // With the bundle there, the load starts at once.
    auto again = m.LoadAssetWithSubAssetsAsync("Assets/Common/Atlas.png");
    // The bundle landed earlier as ui's dependency, so a single frame for the asset itself is
    // enough.
    EXPECT_TRUE(again->KeepWaiting());
    Frames(1);
    EXPECT_FALSE(again->KeepWaiting());
    ASSERT_TRUE(again->AllAssets().has_value());
    EXPECT_EQ(again->AllAssets()->size(), 3u);
}

TEST_F(AssetBundleManagerTest, AsyncButBundleSyncLoadsTheBundleAtOnce) {
    AssetBundleManager& m = Manager();
    // With this flag the bundle is opened inside the call and just the asset is loaded over
    // frames; common is therefore Complete before any frame has passed.
    m.IsLoadAssetAsyncButBundleSync = true;
    auto request = m.LoadAssetAsync("Assets/Common/Hello.txt");
    ASSERT_NE(Loader("common"), nullptr);
    EXPECT_EQ(Loader("common")->state, State::Complete);
    Frames(1);
    EXPECT_FALSE(request->KeepWaiting());
    EXPECT_EQ(TextOf(request->Asset()), "hello");
    fs::remove(PackagedBundles() / "ui");
    // The bundle fails inside the call, so the request comes back finished and with no asset.
    auto failed = m.LoadAssetAsync("Assets/UI/Icon.png");
    EXPECT_FALSE(failed->KeepWaiting());
    EXPECT_EQ(failed->Asset(), nullptr);
}

TEST_F(AssetBundleManagerTest, HoldsAskedForWhileLoading) {
    AssetBundleManager& m = Manager();
    m.LoadBundleAsync("common", false);
    m.LoadBundleAsync("common", true); // remembered: held when it completes
    m.LoadBundleAsync("ui", false);
    // Returns null because ui is still loading, and the hold asked for is lost with it; the async
    // call for common above keeps its hold.
    EXPECT_EQ(m.LoadBundle("ui", true), nullptr); // not remembered
    Frames(1);
    EXPECT_TRUE(m.HoldBundleNames().contains("common"));
    EXPECT_FALSE(m.HoldBundleNames().contains("ui"));
    // Nothing holds ui, so it goes and releases common, which then stays for the manager's hold
    // alone.
    m.UnloadUnusedBundles(true);
    EXPECT_EQ(Loader("ui"), nullptr);
    ASSERT_NE(Loader("common"), nullptr);
    EXPECT_FALSE(Loader("common")->bundle->IsDispose());
}

TEST_F(AssetBundleManagerTest, SetBundleHoldRegistersTheManagerOnce) {
    AssetBundleManager& m = Manager();
    auto common = m.LoadBundle("common", false);
    m.SetBundleHold(common, true);
    m.SetBundleHold(common, true);
    // The manager is registered as an owner like any other, once per bundle, so one release undoes
    // both calls.
    EXPECT_EQ(Loader("common")->bundle->references.size(), 1u);
    m.UnloadUnusedBundles(false);
    EXPECT_FALSE(common->IsDispose());
    m.SetBundleHold(common, false);
    EXPECT_TRUE(Loader("common")->bundle->references.empty());
    m.UnloadUnusedBundles(false);
    EXPECT_TRUE(common->IsDispose());
}

// A handle that is no longer the loaded bundle of its name (its bundle was disposed, whether or not
// the name was loaded again since) is refused with an error line and touches no hold.
TEST_F(AssetBundleManagerTest, SetBundleHoldRefusesAHandleThatIsNotTheLiveOne) {
    // The three ways in which a handle can be disposed while a caller still has a pointer to it.
    struct Road {
        const char* name;
        std::function<void(AssetBundleManager&)> dispose;
    };
    const std::vector<Road> roads{
        {"ResetAssetBundle", [](AssetBundleManager& m) { m.ResetAssetBundle(); }},
        {"Dispose", [](AssetBundleManager& m) { m.Dispose(); }},
        {"UnloadUnusedBundles", [](AssetBundleManager& m) { m.UnloadUnusedBundles(true); }},
    };
    for (const Road& road : roads) {
        for (bool reload : {false, true}) {
            for (bool hold : {true, false}) {
                SCOPED_TRACE(std::string(road.name) + (reload ? " reloaded" : "") +
                             (hold ? " hold" : " release"));
                AssetBundleManager& m = Manager();
                std::shared_ptr<Tolvik::Bundle> old = m.LoadBundle("common", false);
                ASSERT_NE(old, nullptr);
                road.dispose(m);
                ASSERT_TRUE(old->IsDispose());
                // With reload, the name has a new live handle beside the old one; without it,
                // nothing is loaded under that name.
                std::shared_ptr<Tolvik::Bundle> live = reload ? m.LoadBundle("common", false) : nullptr;
                // In a release round the live bundle gets a hold that the old handle must not take
                // away. In a hold round it has none, so a hold wrongly added would show.
                if (live && !hold) m.SetBundleHold(live, true);
                log.Clear();
                m.SetBundleHold(old, hold);
                EXPECT_EQ(Errors("SetBundleHold: the bundle 'common' is not the loaded bundle of that name"),
                          1);
                // The name is held just in the round with a reload and a release, where the live
                // handle was given its hold above.
                EXPECT_EQ(m.HoldBundleNames().contains("common"), live && !hold);
                if (live) {
                    // The live bundle keeps exactly the hold it had.
                    m.UnloadUnusedBundles(false);
                    // In a hold round the live bundle was never held, so the sweep disposes it; in
                    // a release round its own hold keeps it.
                    EXPECT_EQ(live->IsDispose(), hold);
                    m.SetBundleHold(live, false);
                }
                m.Dispose();
            }
        }
    }
}

// ---- unloading ----

TEST_F(AssetBundleManagerTest, UnusedBundlesGoDependentsFirst) {
    for (bool all : {false, true}) {
        SCOPED_TRACE(all);
        AssetBundleManager& m = Manager();
        m.LoadBundle("ui", false);
        log.Clear();
        // The counter runs on over the whole test, so each round compares against its value at the
        // start.
        const int sweeps = engine::Resources::UnloadUnusedAssetsCount();
        m.UnloadUnusedBundles(all);
        std::vector<std::string> unloads;
        for (auto& e : log.Entries())
            if (e.condition.starts_with("AssetBundle.Unload(")) unloads.push_back(e.condition);
        const std::string flag = all ? "True" : "False";
        // common is in use until ui has gone. One sweep takes both, but it has to go from
        // dependents to dependencies.
        EXPECT_EQ(unloads, (std::vector<std::string>{"AssetBundle.Unload(" + flag + "): ui",
                                                     "AssetBundle.Unload(" + flag + "): common"}));
        EXPECT_TRUE(m.Loaders().empty());
        EXPECT_TRUE(OpenBundles().empty());
        // Unloading with false leaves loaded assets in memory, so the manager asks the engine for
        // one sweep of unused assets. With true they go with their bundle and no sweep is asked
        // for.
        EXPECT_EQ(engine::Resources::UnloadUnusedAssetsCount(), sweeps + (all ? 0 : 1));
        m.UnloadUnusedBundles(false);
        EXPECT_EQ(engine::Resources::UnloadUnusedAssetsCount(), sweeps + (all ? 0 : 1)) << "nothing unloaded";
    }
}

TEST_F(AssetBundleManagerTest, UsedBundlesStay) {
    AssetBundleManager& m = Manager();
    // The asset handle keeps common loaded after its dependent ui has gone.
    std::shared_ptr<Tolvik::Asset> hello = m.LoadAsset("Assets/Common/Hello.txt");
    m.LoadBundle("ui", false);
    m.UnloadUnusedBundles(false);
    EXPECT_EQ(Loader("ui"), nullptr);
    ASSERT_NE(Loader("common"), nullptr);
    hello.reset();
    m.UnloadUnusedBundles(false);
    EXPECT_TRUE(m.Loaders().empty());
}

TEST_F(AssetBundleManagerTest, DependenciesOfALoadingBundleAreKept) {
    AssetBundleManager& m = Manager();
    auto common = m.LoadBundle("common", false);
    auto ui = m.LoadBundleAsync("ui", false);
    // Until ui has landed, common's dependency count does not include it. The claim covers that
    // gap, so that a sweep cannot take common away in the meantime.
    EXPECT_TRUE(m.PendingUses().IsClaimed("common"));
    m.UnloadUnusedBundles(true);
    EXPECT_FALSE(common->IsDispose()) << "ui will take it as its dependency";
    Frames(1);
    ASSERT_NE(ui->Bundle(), nullptr);
    // The claim ends when ui takes common over as a dependency; from then on depRefCount does the
    // same work.
    EXPECT_FALSE(m.PendingUses().IsClaimed("common"));
    EXPECT_EQ(Loader("common")->bundle->depRefCount, 1);
    common.reset();
    ui.reset();
    m.UnloadUnusedBundles(true);
    EXPECT_TRUE(m.Loaders().empty());
}

TEST_F(AssetBundleManagerTest, ABundleLoadedForAWaitingAssetRequestIsKept) {
    AssetBundleManager& m = Manager();
    auto request = m.LoadAssetAsync("Assets/Common/Hello.txt");
    Frames(1);
    ASSERT_NE(Loader("common")->bundle, nullptr) << "the bundle landed; nothing asked the request yet";
    // Neither an asset handle nor a load in flight exists at this point, so the claim of the
    // waiting request is the one thing that keeps common.
    m.UnloadUnusedBundles(true);
    ASSERT_NE(Loader("common"), nullptr) << "the request will take its asset from it";
    std::shared_ptr<Tolvik::Asset> got;
    eng.StartRoutine(nullptr, WaitFor(request, got));
    Frames(2);
    EXPECT_EQ(TextOf(got), "hello");
    got.reset();
    request.reset();
    m.UnloadUnusedBundles(true);
    EXPECT_TRUE(m.Loaders().empty()) << "once the asset was taken and dropped, the bundle is unused";

    // A request dropped before it was asked frees its bundle.
    auto dropped = m.LoadAssetAsync("Assets/Common/Hello.txt");
    Frames(1);
    // The request never took its asset, so giving up its claim has to happen when it is destroyed.
    dropped.reset();
    m.UnloadUnusedBundles(true);
    EXPECT_TRUE(m.Loaders().empty());

    // A request cut off by Dispose keeps nothing loaded afterwards.
    auto cut = m.LoadAssetAsync("Assets/Common/Hello.txt");
    // The cut-off request object is still alive in this scope, but its claim must end with
    // Dispose, or the bundle loaded next would never be swept.
    m.Dispose();
    ASSERT_NE(m.LoadBundle("common", false), nullptr);
    m.UnloadUnusedBundles(true);
    EXPECT_TRUE(m.Loaders().empty());
}

TEST_F(AssetBundleManagerTest, CanDisposeOnlyWhenNothingLoads) {
    AssetBundleManager& m = Manager();
    EXPECT_TRUE(m.CanDispose());
    m.LoadBundleAsync("common", false);
    EXPECT_FALSE(m.CanDispose());
    Frames(1);
    EXPECT_TRUE(m.CanDispose());
    // common is loaded by now, so this shows that an asset load in flight blocks disposal just as
    // a bundle load does.
    auto r = m.LoadAssetAsync("Assets/Common/Hello.txt");
    EXPECT_FALSE(m.CanDispose());
    Frames(1);
    EXPECT_TRUE(m.CanDispose());
}

TEST_F(AssetBundleManagerTest, DisposeWarnsAboutCutOffLoads) {
    AssetBundleManager& m = Manager();
    m.LoadBundle("common", false);
    // Two kinds of load are cut off below: an asset load inside the loaded bundle common, and the
    // opening of ui. Each gives one warning, and common is named as a bundle because its loader
    // had finished.
    auto asset = m.LoadAssetAsync("Assets/Common/Hello.txt");
    auto bundle = m.LoadBundleAsync("ui", false);
    log.Clear();
    m.Dispose();
    EXPECT_EQ(Warnings("AssetBundleLoader 'ui' is destroyed, but in loading!"), 1);
    EXPECT_EQ(Warnings("AssetBundleBundle 'common' is destroyed, but in loading!"), 1);
    EXPECT_EQ(Warnings(), 2);
    EXPECT_TRUE(m.Loaders().empty());
    Frames(3);
    EXPECT_TRUE(asset->KeepWaiting()) << "cut-off requests never finish";
    EXPECT_TRUE(bundle->KeepWaiting());
    // The open of ui was already running in the engine when Dispose came. Its bundle arrives with
    // no loader to take it and must be closed on arrival, or the load of ui below would find the
    // name taken.
    EXPECT_TRUE(OpenBundles().empty()) << "the open that landed after the cut is closed again";
    EXPECT_TRUE(m.AssetExists("Assets/UI/Icon.png")) << "the index stays";
    log.Clear();
    EXPECT_NE(m.LoadBundle("ui", false), nullptr);
    EXPECT_EQ(Errors(), 0);
}

TEST_F(AssetBundleManagerTest, DisposeClosesBundlesThatNoHandleTookOver) {
    AssetBundleManager& m = Manager();
    // common needs three frames and ui one, so after one frame ui is open and still waits for its
    // dependency.
    engine::AssetBundle::SetAsyncFrames(3);
    m.LoadBundleAsync("common", false);
    engine::AssetBundle::SetAsyncFrames(1);
    m.LoadBundleAsync("ui", false);
    Frames(1);
    ASSERT_EQ(Loader("ui")->state, State::Complete);
    EXPECT_EQ(Loader("ui")->waitDepCount, 1);
    EXPECT_EQ(OpenBundles(), std::vector<std::string>{"ui"});
    m.Dispose();
    // ui has no handle yet that could close its engine bundle, so Dispose has to do it through the
    // loader.
    EXPECT_TRUE(OpenBundles().empty());
    // Gives the open of common time to land after Dispose; it must not stay open either.
    Frames(3);
    EXPECT_TRUE(OpenBundles().empty());
}

TEST_F(AssetBundleManagerTest, DisposeAndResetForgetTheHolds) {
    AssetBundleManager& m = Manager();
    m.LoadBundle("common", true);
    EXPECT_TRUE(m.HoldBundleNames().contains("common"));
    m.Dispose();
    EXPECT_TRUE(m.HoldBundleNames().empty());
    auto again = m.LoadBundle("common", true);
    // Owners are kept by instance id, here the manager's own. If Dispose had left the name among
    // the holds, this load could take it as held already and not register on the new handle.
    EXPECT_TRUE(Loader("common")->bundle->references.contains(m.GetInstanceID())) << "held again";
    m.ResetAssetBundle();
    EXPECT_TRUE(m.HoldBundleNames().empty());
    EXPECT_TRUE(again->IsDispose());
}

TEST_F(AssetBundleManagerTest, ResetReadsANewIndex) {
    AssetBundleManager& m = Manager();
    packer::ContentSpec v2 = BasicContent();
    v2.AddText("ui", "Assets/UI/New.txt", "new");
    // Written after the manager has read its index, so the new asset stays unknown until a reset.
    packer::ContentPacker::Pack(v2, HotUpdateRoot());
    EXPECT_FALSE(m.AssetExists("Assets/UI/New.txt"));
    m.Dispose();
    EXPECT_FALSE(m.AssetExists("Assets/UI/New.txt")) << "Dispose keeps the index";
    // Unlike Dispose, the reset also reads the asset list and the manifest again and so finds the
    // hot-update files.
    m.ResetAssetBundle();
    EXPECT_TRUE(m.AssetExists("Assets/UI/New.txt"));
    EXPECT_EQ(TextOf(m.LoadAsset("Assets/UI/New.txt")), "new");
}

TEST_F(AssetBundleManagerTest, ReadingTheIndexAgainLeavesNoObjectBehind) {
    // The manifest asset is read from its bundle into the manager's own copy; the loaded asset must
    // go with its bundle, as nothing else would ever sweep it away.
    AssetBundleManager& m = Manager();
    // One frame passes first, so objects due to go at its end are not part of the starting count.
    Frames(1);
    const size_t live = engine::ObjectDB::LiveCount();
    // An object left behind by each reading would show up as five extra objects.
    for (int i = 0; i < 5; ++i)
        m.ResetAssetBundle();
    EXPECT_EQ(engine::ObjectDB::LiveCount(), live);
    // With no sweep run, an unchanged count means that the manifest asset really went with its
    // bundle.
    EXPECT_EQ(engine::Resources::UnloadUnusedAssetsCount(), 0) << "without a sweep of unused assets";
    EXPECT_TRUE(OpenBundles().empty());
    EXPECT_NE(m.GetAssetBundleHash("ui"), std::string(32, '0')) << "the manager's copy stays";
}

// ---- a manifest with a dependency cycle ----

TEST_F(AssetBundleManagerTest, ADependencyCycleFailsTheLoadWithAnError) {
    packer::ContentSpec spec;
    AddTextBundle(spec, "a", {}, {"Assets/A.txt"});
    AddTextBundle(spec, "b", {}, {"Assets/B.txt"});
    AddTextBundle(spec, "c", {}, {"Assets/C.txt"});
    // Packed without dependencies; the manifest bundle is then replaced by one written by hand, in
    // which a needs b, b needs c and c needs a.
    Pack(spec);
    engine::BundleWriter manifest("assetbundles");
    manifest.AddManifest({{"a", {}, {"b"}}, {"b", {}, {"c"}}, {"c", {}, {"a"}}});
    engine::File::WriteAllBytes((PackagedBundles() / "assetbundles").string(), manifest.Write());

    AssetBundleManager& m = Manager();
    EXPECT_EQ(m.LoadBundle("a", false), nullptr);
    // The walk goes a, b, c and meets a again, so the error names the bundle that the load began
    // with, and is logged once.
    EXPECT_EQ(Errors("AssetBundle 'a' depends on itself"), 1);
    // The synchronous load leaves no loaders behind, so the async load of b below starts from
    // nothing.
    EXPECT_TRUE(m.Loaders().empty());

    // The same ring entered at b: the walk goes b, c, a and reports b.
    auto r = m.LoadBundleAsync("b", false);
    EXPECT_EQ(Errors("AssetBundle 'b' depends on itself"), 1);
    Frames(2);
    EXPECT_FALSE(r->KeepWaiting());
    EXPECT_EQ(r->Bundle(), nullptr);
    // The async load does keep its loaders. Each one in the ring must end in Error, since one left
    // waiting for another would keep the request waiting too.
    for (const char* name : {"a", "b", "c"})
        EXPECT_EQ(Loader(name)->state, State::Error) << name;
    EXPECT_GT(r->LoadProgress(), 0.0f);
    EXPECT_TRUE(OpenBundles().empty());
}

TEST_F(AssetBundleManagerTest, AnOverlyDeepDependencyChainFailsTheLoadWithAnError) {
    // A downloaded manifest may chain bundles arbitrarily deep; loading walks the chain, so a
    // chain past the depth limit fails with an error instead of exhausting the stack.
    constexpr int kChain = 2000;
    packer::ContentSpec spec;
    // b0 is the one bundle with a file. The expected error is about depth, so the walk has to stop
    // before a missing file matters.
    AddTextBundle(spec, "b0", {}, {"Assets/B0.txt"});
    Pack(spec);
    std::vector<engine::BundleWriter::ManifestEntry> entries;
    for (int i = 0; i < kChain; ++i) {
        std::vector<std::string> deps;
        // b0 needs b1, b1 needs b2 and so on up to b1999, which needs nothing.
        if (i + 1 < kChain) deps.push_back("b" + std::to_string(i + 1));
        entries.push_back({"b" + std::to_string(i), {}, deps});
    }
    engine::BundleWriter manifest("assetbundles");
    manifest.AddManifest(entries);
    engine::File::WriteAllBytes((PackagedBundles() / "assetbundles").string(), manifest.Write());

    AssetBundleManager& m = Manager();
    EXPECT_EQ(m.LoadBundle("b0", false), nullptr);
    // One line for the whole load, not one for each level that is given up on the way back.
    EXPECT_EQ(Errors("levels of dependencies"), 1);
    EXPECT_TRUE(m.Loaders().empty());

    // The depth limit has to hold on the async road as well, and the request must finish with null
    // instead of waiting.
    auto r = m.LoadBundleAsync("b0", false);
    EXPECT_EQ(Errors("levels of dependencies"), 2);
    Frames(2);
    EXPECT_FALSE(r->KeepWaiting());
    EXPECT_EQ(r->Bundle(), nullptr);
    EXPECT_TRUE(OpenBundles().empty());
}

// A helper of the Android host whose existence check of one file fails with a Java exception.
class FailingHelper : public engine::JavaClass {
public:
    // Answers false to any call but the check for common, so the index and ui have to come from
    // the hot-update folder in the test below.
    engine::JavaValue CallStatic(const std::string& method,
                                 const std::vector<engine::JavaValue>& args) override {
        if (method == "isAssetExists" && std::get<std::string>(args.at(0)) == "assetbundles/common")
            throw engine::AndroidJavaException("java.io.IOException: storage went away");
        return false;
    }
};

TEST_F(AssetBundleManagerTest, AThrowPartWayDownTheDependenciesLeavesNoFalseCycle) {
    // The index and ui in the hot-update folder; common only in the packaged data.
    packer::ContentPacker::Pack(BasicContent(), HotUpdateRoot());
    // The lookup of common finds nothing here and goes on to the packaged data, where the helper
    // is asked on Android and throws.
    fs::remove(HotUpdateRoot() / "assetbundles/common");
    // Created before the platform is switched, so reading the index does not depend on the helper.
    AssetBundleManager& m = Manager();
    engine::AndroidJavaClass::RegisterClass(platform::AndroidAssetHelper::kJavaClassName,
                                            std::make_shared<FailingHelper>());
    const engine::RuntimePlatform before = engine::Application::platform();
    for (bool async : {false, true}) {
        SCOPED_TRACE(async);
        // From here on the check for common throws in the middle of loading ui, after the walk has
        // entered ui and before it has left it.
        engine::Application::setPlatform(engine::RuntimePlatform::Android);
        if (async)
            EXPECT_THROW(m.LoadBundleAsync("ui", false), engine::AndroidJavaException);
        else
            EXPECT_THROW(m.LoadBundle("ui", false), engine::AndroidJavaException);
        // Back on the usual platform, common can be found in the packaged folder, so the second
        // attempt has no reason of its own to fail.
        engine::Application::setPlatform(before);
        log.Clear();
        // If the walk had not taken back its mark on ui when the exception passed through, ui
        // would now look as if it depended on itself.
        auto r = m.LoadBundleAsync("ui", false);
        Frames(1);
        EXPECT_NE(r->Bundle(), nullptr);
        EXPECT_EQ(Errors(), 0) << "no false cycle";
        m.Dispose();
    }
    platform::AndroidAssetHelper::Unregister();
}

// ---- small operations ----

TEST_F(AssetBundleManagerTest, SmallOperations) {
    AssetBundleManager& m = Manager();
    EXPECT_EQ(AssetBundleManager::FilePath("ui/main"), "assetbundles/ui/main");
    // The sum of the character codes: 97 + 98 + 99 = 294.
    EXPECT_EQ(AssetBundleManager::GetStringAsciiCount("abc"), 294);
    EXPECT_EQ(AssetBundleManager::GetStringAsciiCount(""), 0);
    // A character outside ASCII counts as 63, the code of the question mark, however many bytes it
    // takes.
    EXPECT_EQ(AssetBundleManager::GetStringAsciiCount("a\xC3\xA9"), 97 + 63);
    // The four-byte character adds one 63 and not four, so the sum is 63 + 33 = 96.
    EXPECT_EQ(AssetBundleManager::GetStringAsciiCount("\xF0\x9F\x98\x80!"), 63 + 33);
    // With the flag off the offset is 0 whatever the name is; with it on, the offset is worked out
    // from the name.
    EXPECT_EQ(AssetBundleManager::GetAssetBundleOffset("ui"), 0);
    EXPECT_EQ(AssetBundleManager::GetAssetBundleOffset("a much longer bundle name"), 0);
    Hub().isEncrypAssetBundle = true;
    EXPECT_EQ(AssetBundleManager::GetAssetBundleOffset("ui"),
              static_cast<int>(Tolvik::BundleOffset::ForName("ui")));

    WriteFile(writable.Path() / "notes.txt", "some notes");
    EXPECT_EQ(m.LoadString((writable.Path() / "notes.txt").string()), "some notes");
    // The explicit length of 5 keeps the leading NUL byte in the string. A path cut at that byte
    // would read notes.txt and return its text.
    EXPECT_EQ(m.LoadString((writable.Path() / "notes.txt").string() + std::string("\0.bak", 5)), "")
        << "a NUL byte does not cut the path short";
    Hub().showDebugMessage = true;
    // The packaged folder does hold this list, but LoadString takes the path as it stands, so it
    // finds nothing and logs that under the debug flag.
    EXPECT_EQ(m.LoadString("assetbundles/assetlist.txt"), "")
        << "a full path, no lookup in the content roots";
    EXPECT_EQ(Infos("没有读取到文件:assetbundles/assetlist.txt"), 1);
}

// ---- bundle padding ----

TEST_F(ContentTest, PaddedBundlesOpenOnlyWithPaddingOn) {
    // Uses the plain ContentTest fixture, so the content is packed once, with padding, before the
    // manager exists.
    Pack(BasicContent(), /*padding=*/true);
    auto& m = *static_cast<AssetBundleManager*>(BundleManager::Instance());
    EXPECT_EQ(Exceptions(), 0) << "the manifest bundle is never padded";
    // The flag is off, so the offset is 0 and the engine does not find a bundle at the start of
    // the padded file.
    EXPECT_EQ(m.LoadBundle("ui", false), nullptr);
    EXPECT_EQ(Errors("AssetBundle.LoadFromFile failed"), 1) << "common; ui is not opened once it failed";
    // Drops the failed loaders; they would go on answering with their error after the flag is
    // turned on.
    m.Dispose();
    Hub().isEncrypAssetBundle = true;
    EXPECT_NE(m.LoadBundle("ui", false), nullptr);
    m.Dispose();
    // The async open has to apply the same offset as the synchronous one.
    auto r = m.LoadBundleAsync("ui", false);
    Frames(1);
    EXPECT_NE(r->Bundle(), nullptr);
}

// ---- Android: content inside the app package ----

TEST_F(ContentTest, OnAndroidContentComesFromTheAppPackage) {
    TempFolder package;
    // The content goes into the assets folder inside the package folder, which is then mounted as
    // the app package.
    Pack(BasicContent(), package.Path() / "assets", /*padding=*/true);
    ASSERT_TRUE(engine::AppPackage::Mount(package.Str()));
    engine::Application::setPackagedDataPath(engine::AppPackage::DataUrl());
    engine::Application::setPlatform(engine::RuntimePlatform::Android);
    platform::AndroidAssetHelper::Register();
    Hub().isEncrypAssetBundle = true;
    // The data path, platform, helper and padding flag are set before this first access, because
    // creating the manager already reads the index through them.
    auto& m = *static_cast<AssetBundleManager*>(BundleManager::Instance());
    EXPECT_EQ(Exceptions(), 0);
    auto hello = m.LoadAsset("Assets/Common/Hello.txt");
    ASSERT_NE(hello, nullptr);
    EXPECT_EQ(engine::Cast<engine::TextAsset>(hello->RawAsset())->text(), "hello");
    auto r = m.LoadBundleAsync("ui", false);
    Frames(1);
    EXPECT_NE(r->Bundle(), nullptr);
    // The helper and the mounted package are global to the process, so they are taken down again
    // for the tests that follow.
    platform::AndroidAssetHelper::Unregister();
    engine::AppPackage::Unmount();
}

} // namespace
