// What Lua sees of the framework: the hub, the bundle manager with its handles and requests, and
// the host itself, driven from Lua against packed content.
#include <gtest/gtest.h>

#include "LuaFixture.h"
#include "core/TolvikManager.h"
#include "engine/GameObject.h"
#include "resources/AssetBundleManager.h"

namespace {

using namespace luatest;

class BindingsTest : public LuaTest {
protected:
    void SetUp() override {
        LuaTest::SetUp();
        packer::ContentSpec spec = Fixture();
        for (packer::BundleSpec& b : restest::BasicContent().bundles)
            spec.bundles.push_back(std::move(b));
        Pack(spec);
    }
    bool Check(const std::string& chunk) { return Lua().DoString(chunk).at(0).AsBool(); }
};

TEST_F(BindingsTest, TheHubsSwitchesAreReadAndWrittenFromLua) {
    EXPECT_TRUE(Check(R"lua(
        local hub = Tolvik.TolvikManager.Instance
        hub.showDebugMessage = true
        hub.isEncrypAssetBundle = true
        hub.audioButtonScale = 0.5
        hub.simulateBundleType = Tolvik.AssetBundleManager
        return hub.simulateBundleType == Tolvik.AssetBundleManager and hub.isExternLuaMode == false)lua"));
    Tolvik::TolvikManager& hub = Hub();
    EXPECT_TRUE(hub.showDebugMessage);
    EXPECT_TRUE(hub.isEncrypAssetBundle);
    EXPECT_FLOAT_EQ(hub.audioButtonScale, 0.5f);
    EXPECT_EQ(hub.simulateBundleType, &Tolvik::AssetBundleManager::StaticType());
    // A type by its full name, and nil.
    Lua().DoString("Tolvik.TolvikManager.Instance.simulateBundleType = 'Tolvik.BundleManager'");
    EXPECT_EQ(hub.simulateBundleType, &Tolvik::BundleManager::StaticType());
    Lua().DoString("Tolvik.TolvikManager.Instance.simulateBundleType = nil");
    EXPECT_EQ(hub.simulateBundleType, nullptr);
    EXPECT_NE(ErrorOf("Tolvik.TolvikManager.Instance.simulateBundleType = 'No.Such'")
                  .find("no engine type named 'No.Such'"),
              std::string::npos);
}

TEST_F(BindingsTest, TheBundleManagerLoadsAssetsForLua) {
    EXPECT_TRUE(Check(R"lua(
        local bm = Tolvik.BundleManager.Instance
        assert(bm:AssetExists("assets/data/HELLO.txt"))
        assert(bm:AssetBundleName("Assets/Data/Hello.txt") == "data")
        assert(bm:AssetBundleName("Assets/None.txt") == nil)
        local asset = bm:LoadAsset("Assets/Data/Hello.txt", Engine.TextAsset)
        assert(asset.AssetName == "Assets/Data/Hello.txt")
        assert(asset.RawAsset.text == "hello from a bundle")
        assert(asset.Bundle.BundleName == "data" and not asset.IsDispose)
        assert(bm:LoadAsset("Assets/Data/Hello.txt", "Engine.Texture2D") == nil)
        local all = bm:LoadAssetWithSubAssets("Assets/Common/Atlas.png")
        assert(#all == 3 and all[2].RawAsset.name == "A")
        local panel = bm:LoadAsset("Assets/UI/Panel.prefab"):Instantiate(Engine.Vector3(1, 2, 3), Engine.Quaternion(0, 0, 0, 1))
        assert(panel.name == "Panel", panel.name)  -- the handle keeps the original name
        assert(panel.transform.position.y == 2, tostring(panel.transform.position))
        return true)lua"));
    EXPECT_NE(ErrorOf("Tolvik.BundleManager.Instance:LoadAsset('Assets/Data/Hello.txt', nil)")
                  .find("an asset type expected"),
              std::string::npos);
}

TEST_F(BindingsTest, BundlesAndRequestsFromLua) {
    Lua().DoString(R"lua(
        local bm = Tolvik.BundleManager.Instance
        Data = bm:LoadBundle("data", false)
        Data:Hold(Engine.GameObject.Create("owner"))
        bm:SetBundleHold(Data, true)
        AssetRequest = bm:LoadAssetAsync("Assets/UI/Icon.png")
        BundleRequest = bm:LoadBundleAsync("common", false))lua");
    auto& manager = static_cast<Tolvik::AssetBundleManager&>(*Tolvik::BundleManager::Instance());
    EXPECT_TRUE(manager.HoldBundleNames().contains("data"));
    EXPECT_TRUE(Check("return AssetRequest.keepWaiting and AssetRequest.Asset == nil"));
    for (int i = 0; i < 10 && Check("return AssetRequest.keepWaiting or BundleRequest.keepWaiting"); ++i)
        Frames(1);
    EXPECT_TRUE(Check(R"lua(return AssetRequest.Asset.AssetName == "Assets/UI/Icon.png"
        and AssetRequest.AllAssets == nil
        and BundleRequest.LoadProgress == 1 and BundleRequest.Bundle.BundleName == "common")lua"));
    // Misuse raises Lua errors with the framework's texts.
    EXPECT_NE(ErrorOf("Data:Hold(nil)").find("Please set the owner!"), std::string::npos);
    EXPECT_NE(ErrorOf("Tolvik.BundleManager.Instance:SetBundleHold(nil, true)").find("a bundle expected"),
              std::string::npos);
}

TEST_F(BindingsTest, TheManagersFlagsAndHelpersFromLua) {
    EXPECT_TRUE(Check(R"lua(
        local BM = Tolvik.BundleManager
        BM.IsAssetBundleSimulateMode = true
        local bm = BM.Instance
        bm.IsLoadAssetAsyncButBundleSync = true
        Tolvik.TolvikManager.Instance.showDebugMessage = true
        bm:printMsg("a message from Lua")
        return BM.IsAssetBundleSimulateMode == false and bm:CanDispose()
            and Tolvik.AssetBundleManager.GetStringAsciiCount("ab") == 195
            and Tolvik.AssetBundleManager.FilePath("x") == "assetbundles/x")lua"));
    EXPECT_TRUE(Tolvik::BundleManager::Instance()->IsLoadAssetAsyncButBundleSync);
    EXPECT_EQ(Infos("a message from Lua"), 1);
}

TEST_F(BindingsTest, TheHostFromLua) {
    EXPECT_TRUE(Check(R"lua(
        local mgr = Tolvik.LuaManager.Instance
        mgr:AddSearchPath("Front/")
        local paths = mgr.SearchPaths
        assert(paths[1] == "Front/" and paths[2] == "Assets/LuaBundle/")
        mgr.SearchPaths = {"Assets/LuaBundle/"}
        local t = mgr:NewTable()
        assert(type(t) == "table" and next(t) == nil)
        local r = mgr.LuaEnv:DoString("return 6 * 7")
        return r[1] == 42 and #mgr.SearchPaths == 1)lua"));
}

} // namespace
