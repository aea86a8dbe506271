#include "resources/BundleManager.h"

#include <gtest/gtest.h>

#include "ContentFixture.h"
#include "engine/Scene.h"
#include "resources/AssetBundleManager.h"

namespace {

using namespace restest;
using Tolvik::AssetBundleManager;
using Tolvik::BundleManager;

// A manager type for editor simulation.
class SimulatedManager : public AssetBundleManager {
    ENGINE_OBJECT(SimulatedManager, "Tests.SimulatedManager", AssetBundleManager)
};

class BundleManagerTest : public ContentTest {
protected:
    void SetUp() override { Pack(BasicContent()); }
};

TEST_F(BundleManagerTest, OnADeviceTheProviderPicksAssetBundleManager) {
    Hub().showDebugMessage = true;
    Hub().isAssetBundleSimulateMode = true; // honoured only inside the editor
    EXPECT_FALSE(BundleManager::IsAssetBundleSimulateMode());
    BundleManager* m = BundleManager::Instance();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(&m->GetType(), &AssetBundleManager::StaticType());
    EXPECT_EQ(m->GetGameObject().GetName(), "Tolvik.AssetBundleManager (Singleton)");
    EXPECT_EQ(m->GetGameObject().GetScene(), &engine::Scenes().PersistentScene());
    EXPECT_EQ(Infos("资源管理类 ==》》 真机"), 1);
    EXPECT_EQ(BundleManager::Instance(), m);
    EXPECT_EQ(Exceptions(), 0);
}

TEST_F(BundleManagerTest, InTheEditorSimulationPicksTheHubsType) {
    engine::Application::setEditor(true);
    Hub().showDebugMessage = true;
    Hub().isAssetBundleSimulateMode = true;
    Hub().simulateBundleType = &SimulatedManager::StaticType();
    EXPECT_TRUE(BundleManager::IsAssetBundleSimulateMode());
    BundleManager* m = BundleManager::Instance();
    EXPECT_EQ(&m->GetType(), &SimulatedManager::StaticType());
    EXPECT_EQ(m->GetGameObject().GetName(), "Tests.SimulatedManager (Singleton)");
    EXPECT_EQ(Infos("资源管理类 ==》》 模拟"), 1);
}

TEST_F(BundleManagerTest, SimulationWithoutATypeIsRefused) {
    engine::Application::setEditor(true);
    Hub().isAssetBundleSimulateMode = true;
    try {
        BundleManager::Instance();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Fail Create Sinleton!");
    }
    engine::Application::setEditor(false);
    EXPECT_NE(BundleManager::Instance(), nullptr);
}

TEST_F(BundleManagerTest, SimulateModeCannotBeWritten) {
    engine::Application::setEditor(true);
    BundleManager::IsAssetBundleSimulateMode(true);
    EXPECT_FALSE(BundleManager::IsAssetBundleSimulateMode());
    EXPECT_FALSE(Hub().isAssetBundleSimulateMode);
}

TEST_F(BundleManagerTest, PrintMsgGoesToTheDebugChannel) {
    BundleManager* m = BundleManager::Instance();
    log.Clear();
    m->printMsg("quiet");
    EXPECT_EQ(Infos("quiet"), 0);
    Hub().showDebugMessage = true;
    m->printMsg("loud");
    EXPECT_EQ(Infos("loud"), 1);
}

TEST_F(BundleManagerTest, AsyncButBundleSyncKeepsItsValueUntilTheManagerGoes) {
    BundleManager* m = BundleManager::Instance();
    EXPECT_FALSE(m->IsLoadAssetAsyncButBundleSync);
    m->IsLoadAssetAsyncButBundleSync = true;
    m->Dispose();
    EXPECT_TRUE(BundleManager::Instance()->IsLoadAssetAsyncButBundleSync);
    BundleManager::DoDispose();
    EXPECT_EQ(Infos("'Tolvik.AssetBundleManager (Singleton) Dispose!"), 1);
    BundleManager* fresh = BundleManager::Instance();
    EXPECT_NE(fresh, m);
    EXPECT_FALSE(fresh->IsLoadAssetAsyncButBundleSync);
}

} // namespace
