/*
 * Writes small bundle files, opens them and checks what comes out: assets, sub-objects, templates,
 * scenes and the manifest. Loading has a direct form and an asynchronous form whose requests
 * finish while frames run, so those tests step the engine frame by frame. Open bundles are shared
 * state, found by the name stored inside the file. Much of the checking is about lifetime: which
 * objects go with their bundle, which outlive it, and what ends together with the engine.
 */
#include "engine/AssetBundle.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "engine/AssetBundleManifest.h"
#include "engine/Audio.h"
#include "engine/BundleWriter.h"
#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/File.h"
#include "engine/Resources.h"
#include "engine/TextAsset.h"
#include "engine/Texture2D.h"

namespace {

namespace fs = std::filesystem;
using engine::AssetBundle;
using engine::AssetKind;
using engine::BundleWriter;

// Counts Awake calls, to show when a component really comes to life. The registered name must
// match the "type" in the template built by Sample(). The count is static, so SetUp sets it back
// to zero.
class BundleCounter : public engine::Component {
    ENGINE_OBJECT(BundleCounter, "Tests.BundleCounter", engine::Component)
public:
    static inline int awakes = 0;
    void Awake() override { ++awakes; }
};

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

class AssetBundleTest : public ::testing::Test {
protected:
    engine::Engine eng;
    engine::LogCapture log;
    fs::path dir;

    void SetUp() override {
        // The process id and a running number together give every test a directory of its own,
        // across processes and within one.
        static std::atomic<int> n{0};
        dir = fs::temp_directory_path() /
              ("tolvik-bundle-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
        fs::remove_all(dir);
        fs::create_directories(dir);
        BundleCounter::awakes = 0;
    }
    void TearDown() override { fs::remove_all(dir); }

    // The padding is the number of bytes in front of the bundle data, and a later load must pass
    // the same number as its offset. The file name is independent of the name stored in the
    // bundle.
    std::string WriteBundle(const std::string& file, const BundleWriter& w, uint64_t padding = 0) {
        std::string path = (dir / file).string();
        engine::File::WriteAllBytes(path, w.Write(padding));
        return path;
    }
    // Builds four assets and one scene. The atlas holds three objects, with the main one first,
    // and the others hold one each. The name given here is the internal one, by which two open
    // bundles collide.
    static BundleWriter Sample(const std::string& name = "sample") {
        BundleWriter w(name);
        w.AddAsset("Assets/Text/Hello.txt", {{AssetKind::Text, "Hello", Bytes("hello")}});
        w.AddAsset("Assets/Tex/Atlas.png", {{AssetKind::Texture, "Atlas", Bytes("png")},
                                            {AssetKind::Texture, "Icon", Bytes("i")},
                                            {AssetKind::Text, "Notes", Bytes("n")}});
        w.AddAsset("Assets/Audio/Click.audio",
                   {{AssetKind::AudioClip, "Click", Bytes("{\"length\": 0.25}")}});
        w.AddAsset("Assets/UI/Panel.prefab",
                   {{AssetKind::Template, "Panel",
                     Bytes(R"({"name": "Panel", "components": [{"type": "Tests.BundleCounter"}],
                               "children": [{"name": "Child"}]})")}});
        w.AddAsset(
            "Assets/Scenes/Level.scene",
            {{AssetKind::Scene, "Level", Bytes(R"({"roots": [{"name": "LevelRoot"}, {"name": "Sun"}]})")}});
        return w;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            eng.RunFrame(0.016f);
    }
};

TEST_F(AssetBundleTest, OpensAtAnOffsetAndListsTheOpenBundles) {
    std::string path = WriteBundle("sample", Sample(), 93);
    EXPECT_EQ(AssetBundle::LoadFromFile(path), nullptr) << "the data do not start at byte 0";
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "not a bundle file"));
    AssetBundle* b = AssetBundle::LoadFromFile(path, 0, 93);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetName(), "sample");
    EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles(), std::vector<AssetBundle*>{b});
    // Asset names are matched without regard to case.
    EXPECT_TRUE(b->Contains("assets/text/hello.TXT"));
    EXPECT_EQ(b->GetAllScenePaths(), std::vector<std::string>{"Assets/Scenes/Level.scene"});
    // Five entries were added, but the scene is listed apart and the atlas counts once despite its
    // three objects, which leaves four.
    EXPECT_EQ(b->GetAllAssetNames().size(), 4u);
}

TEST_F(AssetBundleTest, ASecondBundleOfTheSameNameIsRefused) {
    // The files have different paths and the same internal name, and the name alone decides the
    // clash.
    std::string a = WriteBundle("a", Sample("same"));
    std::string b = WriteBundle("b", Sample("same"));
    AssetBundle* first = AssetBundle::LoadFromFile(a);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(AssetBundle::LoadFromFile(b), nullptr);
    EXPECT_EQ(log.Count(engine::LogType::Error, "another AssetBundle with the same files is already loaded"),
              1);
    EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles().size(), 1u);
    // Unloading frees the name, so the file refused above can now be opened.
    first->Unload(true);
    EXPECT_NE(AssetBundle::LoadFromFile(b), nullptr);
}

TEST_F(AssetBundleTest, MissingAndDamagedFilesGiveNullAndAnError) {
    EXPECT_EQ(AssetBundle::LoadFromFile((dir / "none").string()), nullptr);
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "Unable to open archive file"));
    std::vector<uint8_t> bytes = Sample().Write();
    // Only the tail is cut off, so the file is still recognised as a bundle and the error reports
    // missing data, not a wrong format.
    bytes.resize(bytes.size() - 3);
    engine::File::WriteAllBytes((dir / "cut").string(), bytes);
    EXPECT_EQ(AssetBundle::LoadFromFile((dir / "cut").string()), nullptr);
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "truncated"));
}

TEST_F(AssetBundleTest, AssetsAreMadeOnceAndFilteredByType) {
    AssetBundle* b = AssetBundle::LoadFromFile(WriteBundle("s", Sample()));
    ASSERT_NE(b, nullptr);
    auto* hello = b->LoadAsset<engine::TextAsset>("Assets/Text/Hello.txt");
    ASSERT_NE(hello, nullptr);
    EXPECT_EQ(hello->text(), "hello");
    EXPECT_EQ(hello->GetName(), "Hello");
    // Gives back the very same object, although the case differs: an asset is made on its first
    // load and then reused.
    EXPECT_EQ(b->LoadAsset("ASSETS/TEXT/HELLO.TXT"), hello);
    EXPECT_EQ(b->LoadAsset<engine::Texture2D>("Assets/Text/Hello.txt"), nullptr);
    EXPECT_EQ(b->LoadAsset("Assets/None.txt"), nullptr);

    // A sub-object answers a typed load when the main object does not match.
    EXPECT_EQ(b->LoadAsset<engine::TextAsset>("Assets/Tex/Atlas.png")->GetName(), "Notes");
    // The main object comes first and the others follow in the order in which they were added.
    std::vector<engine::Object*> all = b->LoadAssetWithSubAssets("Assets/Tex/Atlas.png");
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]->GetName(), "Atlas");
    EXPECT_EQ(all[1]->GetName(), "Icon");
    // The type filter drops the text "Notes" and leaves the two textures.
    EXPECT_EQ(b->LoadAssetWithSubAssets("Assets/Tex/Atlas.png", engine::Texture2D::StaticType()).size(), 2u);
    EXPECT_TRUE(b->LoadAssetWithSubAssets("Assets/None").empty());

    auto* click = b->LoadAsset<engine::AudioClip>("Assets/Audio/Click.audio");
    ASSERT_NE(click, nullptr);
    EXPECT_FLOAT_EQ(click->length(), 0.25f);
    EXPECT_EQ(b->LoadAsset("Assets/Scenes/Level.scene"), nullptr) << "scenes are no asset objects";
}

TEST_F(AssetBundleTest, TemplatesStayOutOfTheScenesUntilCloned) {
    AssetBundle* b = AssetBundle::LoadFromFile(WriteBundle("s", Sample()));
    // Loading builds the whole tree, child included, but keeps it inactive and outside the scenes.
    // Awake therefore does not run and scene searches do not find it.
    auto* panel = b->LoadAsset<engine::GameObject>("Assets/UI/Panel.prefab");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetName(), "Panel");
    EXPECT_EQ(panel->GetChildren().size(), 1u);
    EXPECT_FALSE(panel->ActiveInHierarchy());
    EXPECT_EQ(BundleCounter::awakes, 0);
    EXPECT_EQ(engine::Scenes().FindObjectOfType<BundleCounter>(), nullptr);

    // The clone enters the active scene and is awake before Instantiate returns, with no frame
    // needed.
    engine::GameObject* clone = engine::Instantiate(*panel);
    EXPECT_EQ(BundleCounter::awakes, 1);
    EXPECT_EQ(clone->GetScene(), &engine::Scenes().GetActiveScene());
    EXPECT_NE(engine::Scenes().FindObjectOfType<BundleCounter>(), nullptr);

    // Unload(true) destroys the template, so its end has to be observed through a Ref and not
    // through the raw pointer.
    engine::Ref<engine::GameObject> ref(panel);
    b->Unload(true);
    EXPECT_EQ(ref, nullptr);
    EXPECT_NE(engine::Ref<engine::GameObject>(clone), nullptr) << "clones are not the bundle's";
}

TEST_F(AssetBundleTest, UnloadWithOrWithoutTheLoadedObjects) {
    AssetBundle* b = AssetBundle::LoadFromFile(WriteBundle("s", Sample()));
    engine::Ref<engine::Object> hello(b->LoadAsset("Assets/Text/Hello.txt"));
    // With false the bundle closes but its loaded objects live on. They belong to no open bundle
    // any more, so the next sweep destroys them. The Ref held here does not keep the object alive.
    b->Unload(false);
    EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
    EXPECT_NE(hello, nullptr);
    EXPECT_EQ(engine::Resources::UnloadUnusedAssetsCount(), 0);
    engine::Resources::UnloadUnusedAssets();
    EXPECT_EQ(hello, nullptr);
    EXPECT_EQ(engine::Resources::UnloadUnusedAssetsCount(), 1);

    // Assets of open bundles survive the sweep.
    b = AssetBundle::LoadFromFile(WriteBundle("s", Sample()));
    engine::Ref<engine::Object> again(b->LoadAsset("Assets/Text/Hello.txt"));
    engine::Resources::UnloadUnusedAssets();
    EXPECT_NE(again, nullptr);
    b->Unload(true);
    EXPECT_EQ(again, nullptr);
    // The counter counts sweeps, not destroyed assets: the second sweep destroyed nothing here and
    // still raised it from 1 to 2.
    EXPECT_EQ(engine::Resources::UnloadUnusedAssetsCount(), 2);
}

TEST_F(AssetBundleTest, AsyncOpensLandAfterTheSetNumberOfFrames) {
    std::string path = WriteBundle("s", Sample());
    // The open must land in the third frame, so two frames leave the request pending and the
    // bundle missing from the open list.
    AssetBundle::SetAsyncFrames(3);
    auto request = AssetBundle::LoadFromFileAsync(path);
    int landedIn = 0;
    request->OnCompleted([&](engine::AssetBundleCreateRequest& r) {
        landedIn = engine::Time::frameCount();
        EXPECT_NE(r.assetBundle(), nullptr);
    });
    Frames(2);
    EXPECT_FALSE(request->isDone());
    EXPECT_TRUE(request->KeepWaiting());
    EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
    Frames(1);
    EXPECT_TRUE(request->isDone());
    EXPECT_EQ(landedIn, 3);
    ASSERT_NE(request->assetBundle(), nullptr);
    EXPECT_EQ(request->assetBundle()->GetName(), "sample");
    bool calledAtOnce = false;
    // A callback added after the request has finished runs inside this very call, so none is lost
    // by arriving late.
    request->OnCompleted([&](engine::AssetBundleCreateRequest&) { calledAtOnce = true; });
    EXPECT_TRUE(calledAtOnce);
}

// The request is taken by value, so the coroutine keeps it alive while it is suspended. The number
// is taken by reference, so the caller's variable must outlive the routine.
engine::Routine Await(std::shared_ptr<engine::AssetBundleCreateRequest> r, int& resumedIn) {
    co_await r;
    resumedIn = engine::Time::frameCount();
}

TEST_F(AssetBundleTest, ARoutineWaitsForTheOpen) {
    std::string path = WriteBundle("s", Sample());
    int resumedIn = 0;
    // The routine runs up to its co_await and stops there, so the number is still 0. With the
    // default delay of one frame, the open lands and the routine resumes within frame 1.
    eng.StartRoutine(nullptr, Await(AssetBundle::LoadFromFileAsync(path), resumedIn));
    EXPECT_EQ(resumedIn, 0);
    Frames(1);
    EXPECT_EQ(resumedIn, 1);
}

TEST_F(AssetBundleTest, AsyncFailuresLandWithoutABundle) {
    std::string path = WriteBundle("s", Sample());
    auto missing = AssetBundle::LoadFromFileAsync((dir / "none").string());
    auto first = AssetBundle::LoadFromFileAsync(path);
    // No bundle is open yet when this request is made, so the clash of names shows only as the
    // requests land. The earlier one wins, and the later one still finishes, without a bundle and
    // with one error.
    auto second = AssetBundle::LoadFromFileAsync(path);
    Frames(1);
    EXPECT_TRUE(missing->isDone());
    EXPECT_EQ(missing->assetBundle(), nullptr);
    EXPECT_NE(first->assetBundle(), nullptr);
    EXPECT_TRUE(second->isDone());
    EXPECT_EQ(second->assetBundle(), nullptr) << "same internal name as the first";
    EXPECT_EQ(log.Count(engine::LogType::Error, "another AssetBundle with the same files"), 1);
}

TEST_F(AssetBundleTest, AsyncAssetLoads) {
    AssetBundle* b = AssetBundle::LoadFromFile(WriteBundle("s", Sample()));
    auto one = b->LoadAssetAsync("Assets/Text/Hello.txt");
    auto all = b->LoadAssetWithSubAssetsAsync("Assets/Tex/Atlas.png", engine::Texture2D::StaticType());
    auto none = b->LoadAssetAsync("Assets/None.txt");
    EXPECT_FALSE(one->isDone());
    // A pending request answers null, so callers must check isDone() before they take null for a
    // failure.
    EXPECT_EQ(one->asset(), nullptr);
    Frames(1);
    ASSERT_TRUE(one->isDone());
    EXPECT_EQ(one->asset(), b->LoadAsset("Assets/Text/Hello.txt"));
    // A load of a single asset leaves the list empty. A load with sub-assets fills it, and asset()
    // is then its first entry.
    EXPECT_TRUE(one->allAssets().empty());
    ASSERT_EQ(all->allAssets().size(), 2u);
    EXPECT_EQ(all->asset(), all->allAssets()[0]);
    EXPECT_TRUE(none->isDone());
    EXPECT_EQ(none->asset(), nullptr);

    auto late = b->LoadAssetAsync("Assets/Text/Hello.txt");
    // The bundle goes away before the request lands. The request must still finish, with null, or
    // whoever waits for it would wait forever.
    b->Unload(true);
    Frames(1);
    EXPECT_TRUE(late->isDone());
    EXPECT_EQ(late->asset(), nullptr);
}

TEST_F(AssetBundleTest, DamagedPayloadsGiveNullAndAnError) {
    BundleWriter w("bad");
    // Each asset fails in its own way: text that is not JSON, an unknown component type, a clip
    // without a length, and a manifest whose list is a number.
    w.AddAsset("t", {{AssetKind::Template, "t", Bytes("{not json")}});
    w.AddAsset("u",
               {{AssetKind::Template, "u", Bytes(R"({"name": "u", "components": [{"type": "No.Such"}]})")}});
    w.AddAsset("a", {{AssetKind::AudioClip, "a", Bytes("{}")}});
    w.AddAsset("m", {{AssetKind::Manifest, "m", Bytes("{\"bundles\": 3}")}});
    // The bundle itself opens without trouble, because a payload is parsed only when its asset is
    // loaded.
    AssetBundle* b = AssetBundle::LoadFromFile(WriteBundle("bad", w));
    for (const char* name : {"t", "u", "a", "m"}) {
        SCOPED_TRACE(name);
        log.Clear();
        EXPECT_EQ(b->LoadAsset(name), nullptr);
        EXPECT_EQ(
            log.Count(engine::LogType::Error, std::string("The asset '") + name + "' of AssetBundle 'bad'"),
            1);
    }
}

TEST_F(AssetBundleTest, TheManifestComesOutOfItsBundle) {
    BundleWriter w("assetbundles");
    // The writer stores the manifest as an asset under a fixed name, the one that the load below
    // asks for.
    w.AddManifest({{"ui", engine::Hash128{1, 1}, {"common"}}, {"common", {}, {}}});
    AssetBundle* b = AssetBundle::LoadFromFile(WriteBundle("assetbundles", w));
    auto* m = b->LoadAsset<engine::AssetBundleManifest>(engine::kManifestAssetName);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetDirectDependencies("ui"), std::vector<std::string>{"common"});
}

TEST_F(AssetBundleTest, ScenesOfOpenBundlesLoadByPathOrName) {
    AssetBundle* b = AssetBundle::LoadFromFile(WriteBundle("s", Sample()));
    engine::Scenes().LoadScene("Assets/Scenes/Level.scene");
    // The new scene is active only after a frame has run.
    Frames(1);
    EXPECT_EQ(engine::Scenes().GetActiveScene().GetName(), "Level");
    auto roots = engine::Scenes().GetActiveScene().GetRootGameObjects();
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[0]->GetName(), "LevelRoot");
    // The bare name, without folder or extension, finds the same scene. Loading it again replaces
    // the first copy, so there are two roots and not four.
    engine::Scenes().LoadScene("Level");
    Frames(1);
    EXPECT_EQ(engine::Scenes().GetActiveScene().GetRootGameObjects().size(), 2u);
    b->Unload(true);
    log.Clear();
    // Once its bundle is closed the scene can no longer be found, and the error is logged in the
    // call itself, before any frame runs.
    engine::Scenes().LoadScene("Level");
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "couldn't be loaded"));
}

// Uses no fixture, because the test needs two engines, one after the other, and has to look at the
// shared state between them.
TEST(AssetBundleEngineTest, BundlesGoWithTheirEngine) {
    fs::path file = fs::temp_directory_path() / ("tolvik-bundle-engine-" + std::to_string(::getpid()));
    BundleWriter w("kept");
    w.AddAsset("a", {{AssetKind::Text, "a", Bytes("a")}});
    engine::File::WriteAllBytes(file.string(), w.Write());
    {
        engine::Engine first;
        ASSERT_NE(AssetBundle::LoadFromFile(file.string()), nullptr);
        // The bundle is left open and the delay changed on purpose, since the end of this scope
        // has to undo both.
        AssetBundle::SetAsyncFrames(5);
    }
    EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
    engine::Engine second;
    // A bundle left over from the first engine would make this load fail, as the internal name is
    // the same.
    EXPECT_NE(AssetBundle::LoadFromFile(file.string()), nullptr) << "the first engine's bundle is gone";
    EXPECT_EQ(AssetBundle::AsyncFrames(), 1);
    fs::remove(file);
}

} // namespace
