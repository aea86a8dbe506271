/*
 * Checks the loader of a single bundle: its states, completion callbacks, progress over the
 * dependency tree and its failures. Most tests pack small bundles, start a load through the
 * manager and look at the loader in the manager's table; a few build a loader by hand. A loader
 * opens its own file and waits for its dependencies separately, and the bundle handle appears when
 * both are done, so state Complete with a null bundle is a normal step in between. SetAsyncFrames
 * applies to the opens started after it, which lets a test choose the file that lands first.
 */
#include "resources/AssetBundleLoader.h"

#include "ContentFixture.h"
#include "engine/BundleWriter.h"
#include "resources/AssetBundleBundle.h"
#include "resources/AssetBundleLoaderLoadRequest.h"
#include "resources/AssetBundleManager.h"

#include <gtest/gtest.h>

namespace {

using namespace restest;
using Tolvik::AssetBundleLoader;
using Tolvik::AssetBundleLoaderLoadRequest;
using Tolvik::AssetBundleManager;
using State = AssetBundleLoader::State;

class AssetBundleLoaderTest : public ContentTest {
protected:
    AssetBundleManager& Manager() {
        return *static_cast<AssetBundleManager*>(Tolvik::BundleManager::Instance());
    }
    // A name without a loader throws here, so a test stops at once instead of reading through a
    // null pointer.
    std::shared_ptr<AssetBundleLoader> Loader(const std::string& name) {
        return Manager().Loaders().at(name);
    }
};

TEST_F(AssetBundleLoaderTest, WithoutDependenciesProgressGoesFromZeroToOne) {
    Pack(BasicContent());
    auto r = Manager().LoadBundleAsync("common", false);
    // With nothing to wait for, the bundle's own file is the one step that progress measures,
    // hence 0 and then 1.
    EXPECT_EQ(Loader("common")->waitDepCount, 0);
    EXPECT_FLOAT_EQ(r->LoadProgress(), 0.0f);
    Frames(1);
    EXPECT_FLOAT_EQ(r->LoadProgress(), 1.0f);
}

TEST_F(AssetBundleLoaderTest, ASharedDependencyCountsOncePerPath) {
    packer::ContentSpec spec;
    AddTextBundle(spec, "base", {}, {"Assets/Base.txt"});
    AddTextBundle(spec, "left", {"base"}, {"Assets/Left.txt"});
    AddTextBundle(spec, "right", {"base"}, {"Assets/Right.txt"});
    AddTextBundle(spec, "top", {"left", "right"}, {"Assets/Top.txt"});
    Pack(spec);
    AssetBundleManager& m = Manager();
    m.LoadBundleAsync("base", false); // lands first
    // base was started before this setting, so it lands in the first frame, while left, right and
    // top need two.
    engine::AssetBundle::SetAsyncFrames(2);
    auto r = m.LoadBundleAsync("top", false);
    // The count includes the bundle itself and follows each path: base is 1, left and right are 1
    // + 1 = 2 each, and top is 1 + 2 + 2 = 5.
    EXPECT_EQ(Loader("top")->GetChildDepNum(), 5);
    std::vector<float> seen{r->LoadProgress()};
    for (int i = 0; i < 2; ++i) {
        Frames(1);
        seen.push_back(r->LoadProgress());
    }
    // After the first frame just base has landed, but it counts on both paths, so progress is 2 /
    // 5 = 0.4. The second frame brings the rest.
    EXPECT_EQ(seen, (std::vector<float>{0.0f, 0.4f, 1.0f}));
    ASSERT_NE(r->Bundle(), nullptr);
    // Unlike progress, this counts direct dependents: left and right.
    EXPECT_EQ(Loader("base")->bundle->depRefCount, 2);
}

TEST_F(AssetBundleLoaderTest, AMissingFileFailsOneFrameLater) {
    auto loader = std::make_shared<AssetBundleLoader>();
    loader->bundleName = "gone";
    std::vector<bool> calls;
    loader->AddOnComplete([&](bool isError) { calls.push_back(isError); });
    // This callback would add a false to calls, so the single true expected below also proves that
    // it was removed.
    int removed = loader->AddOnComplete([&](bool) { calls.push_back(false); });
    loader->RemoveOnComplete(removed);
    AssetBundleLoaderLoadRequest request(loader);
    eng.StartRoutine(nullptr, loader->LoadAsync());
    // The state changes as soon as the routine starts, but the missing file is reported a frame
    // later, so that callers of an async load do not see it fail inside their own call.
    EXPECT_EQ(loader->state, State::Loading);
    EXPECT_TRUE(request.KeepWaiting());
    EXPECT_EQ(Errors(), 0);
    Frames(1);
    EXPECT_EQ(loader->state, State::Error);
    EXPECT_EQ(Errors("CANNOT locate file: gone"), 1);
    EXPECT_EQ(calls, std::vector<bool>{true});
    EXPECT_FALSE(request.KeepWaiting());
    EXPECT_EQ(request.Bundle(), nullptr);
}

TEST_F(AssetBundleLoaderTest, AnEngineBundleOfTheSameNameIsAdopted) {
    Pack(BasicContent());
    // The engine opens the file behind the manager's back. A second open of the same name would
    // fail, so the loader has to take over this engine bundle; the pointer comparison below proves
    // that it did.
    engine::AssetBundle* other = engine::AssetBundle::LoadFromFile((PackagedBundles() / "common").string());
    ASSERT_NE(other, nullptr);
    auto common = Manager().LoadBundle("common", false);
    ASSERT_NE(common, nullptr);
    EXPECT_EQ(Loader("common")->state, State::Complete);
    EXPECT_EQ(Loader("common")->bundle->AssetBundle(), other);
    EXPECT_EQ(Errors("AssetBundle.LoadFromFile failed"), 0);
}

TEST_F(AssetBundleLoaderTest, AnEngineBundleThatTheManagerAlreadyUsesIsNotAdopted) {
    // The file of bundle a carries the internal name b, so opening b's own file finds the name
    // taken; the engine bundle of that name is a's and must not become b's as well.
    packer::ContentSpec spec;
    AddTextBundle(spec, "c", {}, {"Assets/C.txt"});
    AddTextBundle(spec, "a", {"c"}, {"Assets/A.txt"});
    AddTextBundle(spec, "b", {}, {"Assets/B.txt"});
    Pack(spec);
    engine::BundleWriter wrong("b");
    wrong.AddAsset("Assets/A.txt", {{engine::AssetKind::Text, "A", engine::BundleWriter::Bytes("a")}});
    engine::File::WriteAllBytes((PackagedBundles() / "a").string(), wrong.Write());
    // Both stages of a's load must protect its engine bundle: once a handle owns it, and earlier,
    // when just the loader has it.
    for (bool handleBuilt : {true, false}) {
        SCOPED_TRACE(handleBuilt ? "a's handle owns it" : "a's loader opened it and waits for c");
        AssetBundleManager& m = Manager();
        if (handleBuilt) {
            ASSERT_NE(m.LoadBundle("a", false), nullptr);
        } else {
            // c needs three frames and a needs one, so after a single frame a's file is open but
            // its handle is still missing.
            engine::AssetBundle::SetAsyncFrames(3);
            m.LoadBundleAsync("c", false);
            engine::AssetBundle::SetAsyncFrames(1);
            m.LoadBundleAsync("a", false);
            Frames(1);
            ASSERT_EQ(Loader("a")->state, State::Complete);
            ASSERT_EQ(Loader("a")->bundle, nullptr);
        }
        log.Clear();
        EXPECT_EQ(m.LoadBundle("b", false), nullptr);
        EXPECT_EQ(Loader("b")->state, State::Error);
        EXPECT_EQ(Errors("the engine bundle named 'b' belongs to the AssetBundle 'a'"), 1);
        EXPECT_EQ(Errors("AssetBundle.LoadFromFile failed: " + (PackagedBundles() / "b").string()), 1);
        auto r = m.LoadBundleAsync("b", false);
        EXPECT_FALSE(r->KeepWaiting());
        // Lets c land in the second round, so that a's handle is built; it must still own the
        // engine bundle named b.
        Frames(3);
        ASSERT_NE(Loader("a")->bundle, nullptr);
        EXPECT_EQ(Loader("a")->bundle->AssetBundle()->GetName(), "b");
        m.Dispose();
    }
}

TEST_F(AssetBundleLoaderTest, ADependencyThatFailsLaterTakesItsDependentDown) {
    Pack(BasicContent());
    std::vector<uint8_t> bytes = engine::File::ReadAllBytes((PackagedBundles() / "common").string());
    // Half a file is found on disk but cannot be opened, so the failure comes when the open lands,
    // not when the load starts.
    bytes.resize(bytes.size() / 2);
    engine::File::WriteAllBytes((PackagedBundles() / "common").string(), bytes);
    AssetBundleManager& m = Manager();
    // common takes three frames and ui one: ui is already open when its dependency fails.
    engine::AssetBundle::SetAsyncFrames(3);
    m.LoadBundleAsync("common", false);
    engine::AssetBundle::SetAsyncFrames(1);
    bool uiFailed = false;
    auto r = m.LoadBundleAsync("ui", false);
    Loader("ui")->AddOnComplete([&](bool isError) { uiFailed = isError; });
    Frames(1);
    EXPECT_EQ(Loader("ui")->state, State::Complete) << "its file is open, its dependency is not";
    EXPECT_EQ(engine::AssetBundle::GetAllLoadedAssetBundles().size(), 1u);
    // In the third frame common fails. ui goes from Complete back to Error, tells its callback and
    // closes the engine bundle it had opened, as no handle will ever own it.
    Frames(2);
    EXPECT_EQ(Loader("common")->state, State::Error);
    EXPECT_EQ(Loader("ui")->state, State::Error);
    EXPECT_TRUE(uiFailed);
    EXPECT_EQ(Loader("ui")->bundle, nullptr);
    EXPECT_TRUE(engine::AssetBundle::GetAllLoadedAssetBundles().empty()) << "ui's engine bundle was unloaded";
    EXPECT_FALSE(r->KeepWaiting());
    EXPECT_EQ(r->Bundle(), nullptr);
}

TEST_F(AssetBundleLoaderTest, LoadDoesNothingOnceStarted) {
    auto loader = std::make_shared<AssetBundleLoader>();
    loader->bundleName = "x";
    int calls = 0;
    loader->AddOnComplete([&](bool) { ++calls; });
    // Setting the state by hand stands for a loader that has already run; both ways to load must
    // return without calling the callback again.
    loader->state = State::Error;
    loader->Load();
    eng.StartRoutine(nullptr, loader->LoadAsync());
    EXPECT_EQ(calls, 0) << "not even the completion check";
    EXPECT_EQ(Errors(), 0);
}

TEST_F(AssetBundleLoaderTest, ARequestWithoutALoaderIsDoneAtOnce) {
    AssetBundleLoaderLoadRequest request(nullptr);
    EXPECT_FALSE(request.KeepWaiting());
    EXPECT_EQ(request.Bundle(), nullptr);
    EXPECT_FLOAT_EQ(request.LoadProgress(), 1.0f);
}

TEST_F(AssetBundleLoaderTest, CountsStayInRangeOnAHugeDependencyLattice) {
    // 40 layers of two bundles, each depending on both of the layer below: 2^40 paths.
    packer::ContentSpec spec;
    for (int layer = 0; layer < 40; ++layer)
        for (int k = 0; k < 2; ++k) {
            std::vector<std::string> deps;
            if (layer > 0)
                deps = {"l" + std::to_string(layer - 1) + "a", "l" + std::to_string(layer - 1) + "b"};
            std::string name = "l" + std::to_string(layer) + (k ? "b" : "a");
            AddTextBundle(spec, name, deps, {"Assets/" + name + ".txt"});
        }
    Pack(spec);
    auto r = Manager().LoadBundleAsync("l39a", false);
    // A bundle in layer n counts 2^(n+1) - 1, so l39a would be 2^40 - 1. That does not fit in 32
    // bits, and the count stops at INT32_MAX instead of wrapping, which could make progress
    // negative.
    EXPECT_EQ(Loader("l39a")->GetChildDepNum(), INT32_MAX);
    EXPECT_GE(r->LoadProgress(), 0.0f);
    // Counting and loading must reuse the bundles already reached: following each path separately
    // would take about 2^40 steps.
    Frames(1);
    EXPECT_NE(r->Bundle(), nullptr);
    EXPECT_FLOAT_EQ(r->LoadProgress(), 1.0f);
}

} // namespace
