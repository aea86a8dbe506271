/*
 * Checks what keeps a loaded bundle handle alive and what happens once it is disposed. The fixture
 * packs the basic content and loads ui, which brings in common as its dependency. Registered
 * owners, live asset handles and async loads in flight each make a sweep pass the bundle by, and
 * disposing ui releases its count on common. Tests change one of these, then call Unloaded, which
 * runs a real sweep of the manager, so a true result means the handle is finished for the rest of
 * the test.
 */
#include "resources/AssetBundleBundle.h"

#include <gtest/gtest.h>

#include "ContentFixture.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/Transform.h"
#include "resources/AssetBundleAsset.h"
#include "resources/AssetBundleAssetLoadRequest.h"
#include "resources/AssetBundleManager.h"

namespace {

using namespace restest;
using Tolvik::AssetBundleAsset;
using Tolvik::AssetBundleBundle;
using Tolvik::AssetBundleManager;

class AssetBundleBundleTest : public ContentTest {
protected:
    std::shared_ptr<AssetBundleBundle> common, ui;
    void SetUp() override {
        Pack(BasicContent());
        // LoadBundle returns the base type; the cast gives the tests access to fields such as
        // references and deps.
        ui = std::static_pointer_cast<AssetBundleBundle>(Manager().LoadBundle("ui", false));
        // Nobody asked for common by name. It is in the loader table because loading ui pulled it
        // in, and at would throw if that had not happened.
        common = Manager().Loaders().at("common")->bundle;
        // The error and info counts below start from an empty log.
        log.Clear();
    }
    AssetBundleManager& Manager() {
        return *static_cast<AssetBundleManager*>(Tolvik::BundleManager::Instance());
    }
    // Not a plain query: it sweeps the whole manager, so other unused bundles may go too. The
    // shared pointer passed in does not count as a use, which is why ui can be disposed while the
    // fixture still points to it.
    bool Unloaded(const std::shared_ptr<AssetBundleBundle>& b) {
        Manager().UnloadUnusedBundles(false);
        return b->IsDispose();
    }
};

// Owners form a set, not a counter: two Hold calls leave one entry, so a single Return is enough
// to let the bundle go.
TEST_F(AssetBundleBundleTest, AnOwnerIsRegisteredOnce) {
    engine::GameObject* owner = engine::GameObject::Create("owner");
    ui->Hold(owner);
    ui->Hold(owner);
    EXPECT_EQ(ui->references.size(), 1u);
    EXPECT_FALSE(Unloaded(ui));
    ui->Return(owner);
    EXPECT_TRUE(ui->references.empty());
    ui->Return(owner); // not registered: ignored
    EXPECT_TRUE(Unloaded(ui));
}

TEST_F(AssetBundleBundleTest, HoldWithoutALiveOwnerIsRefused) {
    engine::GameObject* gone = engine::GameObject::Create("gone");
    engine::Ref<engine::Object> goneRef(gone);
    engine::Object::Destroy(gone);
    // Destroy takes effect at the end of the frame, so goneRef refers to a dead object only after
    // this step. The loop then expects the same exception for an empty reference and for a dead
    // one.
    Frames(1);
    for (const engine::Ref<engine::Object>& owner : {engine::Ref<engine::Object>(), goneRef}) {
        try {
            ui->Hold(owner);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Please set the owner!");
        }
    }
    EXPECT_TRUE(ui->references.empty());
}

// Return is not called here; the sweep itself has to notice that the registered owner has died.
TEST_F(AssetBundleBundleTest, ADestroyedOwnerNoLongerKeepsTheBundle) {
    engine::GameObject* owner = engine::GameObject::Create("owner");
    ui->Hold(owner);
    engine::Object::Destroy(owner);
    EXPECT_FALSE(Unloaded(ui)) << "destroyed only at the end of the frame";
    Frames(1);
    EXPECT_TRUE(Unloaded(ui));
}

// Each clone registers itself as an owner of ui, so three clones give three references, whichever
// overload made them.
TEST_F(AssetBundleBundleTest, ClonesHoldTheBundleWhileTheyLive) {
    auto panel = std::static_pointer_cast<AssetBundleAsset>(ui->LoadAsset("Assets/UI/Panel.prefab"));
    ASSERT_NE(panel, nullptr);
    engine::GameObject* parent = engine::GameObject::Create("parent");
    engine::GameObject* a = panel->Instantiate();
    engine::GameObject* b = panel->Instantiate(engine::Vector3{1, 2, 3}, engine::Quaternion::Identity());
    engine::GameObject* c =
        panel->Instantiate(engine::Vector3{0, 0, 0}, engine::Quaternion::Identity(), &parent->GetTransform());
    for (engine::GameObject* clone : {a, b, c}) {
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(clone->GetName(), "Panel") << "no clone suffix";
        EXPECT_TRUE(clone->ActiveInHierarchy());
    }
    EXPECT_EQ(c->GetParent(), parent);
    EXPECT_EQ(ui->references.size(), 3u);
    // Without the asset handle, the clones are the one thing left that keeps ui loaded.
    panel.reset();
    for (engine::GameObject* clone : {a, b})
        engine::Object::Destroy(clone);
    Frames(1);
    EXPECT_FALSE(Unloaded(ui));
    // Destroying the parent takes its child c along, and with it the last owner.
    engine::Object::Destroy(parent);
    Frames(1);
    EXPECT_TRUE(Unloaded(ui));
}

TEST_F(AssetBundleBundleTest, InstantiatingANonObjectGivesNullQuietly) {
    auto icon = ui->LoadAsset("Assets/UI/Icon.png");
    EXPECT_EQ(icon->Instantiate(), nullptr);
    EXPECT_EQ(log.Entries().size(), 0u);
    EXPECT_TRUE(ui->references.empty());
}

// The lookup ignores case and hands out the existing handle, which reports the packed spelling of
// the path and not the one asked for.
TEST_F(AssetBundleBundleTest, OneLiveHandlePerRawAsset) {
    auto first = common->LoadAsset("Assets/Common/Hello.txt");
    auto second = common->LoadAsset("assets/common/HELLO.TXT");
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->AssetName(), "Assets/Common/Hello.txt");
    EXPECT_EQ(common->assetReferences.size(), 1u);
    ui.reset();
    // second still shares the handle, so the bundle stays in use until that pointer goes as well.
    first.reset();
    EXPECT_FALSE(Unloaded(common));
    second.reset();
    EXPECT_TRUE(Unloaded(common)) << "the reclaimed handle no longer counts";
}

// The main asset comes first and its sub-assets follow, all under the same asset name. An unknown
// path gives an empty list, not a missing one.
TEST_F(AssetBundleBundleTest, SubAssetsComeAsOneHandleEach) {
    auto all = common->LoadAssetWithSubAssets("Assets/Common/Atlas.png");
    ASSERT_TRUE(all.has_value());
    ASSERT_EQ(all->size(), 3u);
    for (auto& h : *all)
        EXPECT_EQ(h->AssetName(), "Assets/Common/Atlas.png");
    EXPECT_EQ((*all)[0]->RawAsset()->GetName(), "Atlas");
    EXPECT_EQ((*all)[2]->RawAsset()->GetName(), "B");
    EXPECT_TRUE(common->LoadAssetWithSubAssets("Assets/None.png")->empty());
    EXPECT_EQ(common->LoadAsset("Assets/Common/Atlas.png"), (*all)[0]);
}

TEST_F(AssetBundleBundleTest, AsyncLoadsCountWhileInFlight) {
    auto r = common->LoadAssetAsync("Assets/Common/Hello.txt");
    // The count rises when the load starts and falls when it lands. In between, no handle exists
    // yet, so this count is what holds off the sweep.
    EXPECT_EQ(common->asyncCount, 1);
    EXPECT_TRUE(common->IsLoadingAsync());
    ui.reset();
    EXPECT_FALSE(Unloaded(common));
    Frames(1);
    EXPECT_EQ(common->asyncCount, 0);
    EXPECT_FALSE(r->KeepWaiting());
    ASSERT_NE(r->Asset(), nullptr);
    // A single-asset request has no list at all, while a sub-asset request that finds nothing has
    // an empty one.
    EXPECT_FALSE(r->AllAssets().has_value());
    auto sub = common->LoadAssetWithSubAssetsAsync("Assets/None.png");
    Frames(1);
    EXPECT_FALSE(sub->KeepWaiting());
    EXPECT_EQ(sub->Asset(), nullptr);
    ASSERT_TRUE(sub->AllAssets().has_value());
    EXPECT_TRUE(sub->AllAssets()->empty());
}

TEST_F(AssetBundleBundleTest, AsyncLoadsFromADisposedBundle) {
    ui->Dispose(true);
    auto r = ui->LoadAssetAsync("Assets/UI/Icon.png");
    EXPECT_EQ(Errors("AssetBundleBundle is Dispose!"), 1);
    EXPECT_FALSE(r->KeepWaiting());
    EXPECT_EQ(r->Asset(), nullptr);
    EXPECT_EQ(ui->asyncCount, 0);

    auto inFlight = common->LoadAssetAsync("Assets/Common/Hello.txt");
    // Here the bundle goes while the load is running: the request ends a frame later with null and
    // a second error line, instead of at once.
    common->Dispose(false);
    Frames(1);
    EXPECT_EQ(Errors("AssetBundleBundle is Dispose!"), 2);
    EXPECT_FALSE(inFlight->KeepWaiting());
    EXPECT_EQ(inFlight->Asset(), nullptr);
}

TEST_F(AssetBundleBundleTest, DisposeRunsOnce) {
    EXPECT_EQ(common->depRefCount, 1);
    ui->Dispose(false);
    // The second call does nothing, even with the other flag: common's count stops at 0 instead of
    // going to -1, and one unload line is logged in total.
    ui->Dispose(true);
    EXPECT_EQ(common->depRefCount, 0);
    EXPECT_FALSE(ui->deps.has_value());
    EXPECT_EQ(ui->AssetBundle(), nullptr);
    EXPECT_EQ(Infos("AssetBundle.Unload(False): ui"), 1);
    EXPECT_EQ(Infos("AssetBundle.Unload("), 1);
}

TEST_F(AssetBundleBundleTest, HandlesOfADisposedBundle) {
    auto icon = ui->LoadAsset("Assets/UI/Icon.png");
    auto panel = ui->LoadAsset("Assets/UI/Panel.prefab");
    ui->Dispose(true);
    EXPECT_TRUE(icon->IsDispose());
    EXPECT_EQ(icon->Bundle(), nullptr);
    // Asking for IsDispose or Bundle is silent; using the handle through RawAsset or Instantiate
    // logs an error with the asset's name.
    EXPECT_EQ(Errors(), 0);
    EXPECT_EQ(icon->RawAsset(), nullptr);
    EXPECT_EQ(Errors("AssetBundleAsset 'Assets/UI/Icon.png' is Dispose!"), 1);
    EXPECT_EQ(panel->Instantiate(), nullptr);
    EXPECT_EQ(Errors("AssetBundleAsset 'Assets/UI/Panel.prefab' is Dispose!"), 1);
    EXPECT_EQ(ui->LoadAsset("Assets/UI/Icon.png"), nullptr);
    EXPECT_FALSE(ui->LoadAssetWithSubAssets("Assets/UI/Icon.png").has_value());
    EXPECT_EQ(Errors("AssetBundleBundle is Dispose!"), 2);
}

TEST_F(AssetBundleBundleTest, TextForm) {
    AssetBundleAsset asset(nullptr, "ui/main", ui);
    EXPECT_EQ(asset.ToString(), "Tolvik.AssetBundleAsset(ui/main)");
}

} // namespace
