// Lua's view of the resource manager, its handles and its load requests.
//
//   local bm = Tolvik.BundleManager.Instance
//   local asset = bm:LoadAsset("Assets/UI/Title.txt", Engine.TextAsset)
//   local text = asset.RawAsset.text
//   local req = bm:LoadAssetAsync("Assets/UI/Panel.prefab")
//   while req.keepWaiting do coroutine.yield() end
//
// Asset types are class tables or full type names (luabind/EngineTypeValue.h).
#include <stdexcept>

#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "lua/detail/Bindings.h"
#include "luabind/Class.h"
#include "luabind/EngineTypeValue.h"
#include "luabind/LuaValue.h"
#include "resources/AssetBundleManager.h"
#include "resources/BundleManager.h"

namespace Tolvik::detail {

namespace {

using engine::TypeInfo;
using Type = const TypeInfo*;

const TypeInfo& Required(Type type) {
    if (!type) throw std::invalid_argument("an asset type expected, got nil");
    return *type;
}

std::shared_ptr<Bundle> RequiredBundle(std::shared_ptr<Bundle> bundle) {
    if (!bundle) throw std::invalid_argument("a bundle expected, got nil");
    return bundle;
}

} // namespace

void RegisterResourceClasses() {
    using luabind::Class;

    Class<BundleManager>("Tolvik.BundleManager")
        .StaticProperty("Instance", &BundleManager::Instance)
        .StaticProperty(
            "IsAssetBundleSimulateMode", [] { return BundleManager::IsAssetBundleSimulateMode(); },
            [](bool v) { BundleManager::IsAssetBundleSimulateMode(v); })
        .Field("IsLoadAssetAsyncButBundleSync", &BundleManager::IsLoadAssetAsyncButBundleSync)
        .Method("CanDispose", &BundleManager::CanDispose)
        .Method("Dispose", &BundleManager::Dispose)
        .Method("AssetExists", &BundleManager::AssetExists)
        .Method("AssetBundleName", &BundleManager::AssetBundleName)
        .Method("LoadAsset", [](BundleManager& m, const std::string& path) { return m.LoadAsset(path); })
        .Method("LoadAsset", [](BundleManager& m, const std::string& path,
                                Type t) { return m.LoadAsset(path, Required(t)); })
        .Method("LoadAssetWithSubAssets",
                [](BundleManager& m, const std::string& path) { return m.LoadAssetWithSubAssets(path); })
        .Method("LoadAssetWithSubAssets", [](BundleManager& m, const std::string& path,
                                             Type t) { return m.LoadAssetWithSubAssets(path, Required(t)); })
        .Method("LoadAssetAsync",
                [](BundleManager& m, const std::string& path) { return m.LoadAssetAsync(path); })
        .Method("LoadAssetAsync", [](BundleManager& m, const std::string& path,
                                     Type t) { return m.LoadAssetAsync(path, Required(t)); })
        .Method("LoadAssetWithSubAssetsAsync",
                [](BundleManager& m, const std::string& path) { return m.LoadAssetWithSubAssetsAsync(path); })
        .Method("LoadAssetWithSubAssetsAsync",
                [](BundleManager& m, const std::string& path, Type t) {
                    return m.LoadAssetWithSubAssetsAsync(path, Required(t));
                })
        .Method("LoadBundle", &BundleManager::LoadBundle)
        .Method("LoadBundleAsync", &BundleManager::LoadBundleAsync)
        .Method("SetBundleHold", [](BundleManager& m, std::shared_ptr<Bundle> bundle,
                                    bool hold) { m.SetBundleHold(RequiredBundle(std::move(bundle)), hold); })
        .Method("UnloadUnusedBundles", &BundleManager::UnloadUnusedBundles)
        .Method("LoadString", &BundleManager::LoadString)
        .Method("ResetAssetBundle", &BundleManager::ResetAssetBundle)
        .Method("printMsg",
                [](BundleManager& m, const luabind::LuaValue& msg) { m.printMsg(msg.ToString()); });

    Class<AssetBundleManager>("Tolvik.AssetBundleManager")
        .Method("LoadAssetAsyncImpl", [](AssetBundleManager& m, const std::string& path, Type t,
                                         int mode) { return m.LoadAssetAsyncImpl(path, Required(t), mode); })
        .Method("initHotUpdatePath", &AssetBundleManager::initHotUpdatePath)
        .Method("GetAssetBundleHash", &AssetBundleManager::GetAssetBundleHash)
        .Static("FilePath", &AssetBundleManager::FilePath)
        .Static("GetStringAsciiCount", &AssetBundleManager::GetStringAsciiCount)
        .Static("GetAssetBundleOffset", &AssetBundleManager::GetAssetBundleOffset);

    Class<Asset>("Tolvik.Asset")
        .Property("AssetName", [](const Asset& a) { return a.AssetName(); })
        .Property("RawAsset", [](Asset& a) { return a.RawAsset(); })
        .Property("Bundle", [](Asset& a) { return a.Bundle(); })
        .Property("IsDispose", [](const Asset& a) { return a.IsDispose(); })
        .Method("Instantiate", [](Asset& a) { return a.Instantiate(); })
        .Method("Instantiate",
                [](Asset& a, const engine::Vector3& position, const engine::Quaternion& rotation) {
                    return a.Instantiate(position, rotation);
                })
        .Method("Instantiate",
                [](Asset& a, const engine::Vector3& position, const engine::Quaternion& rotation,
                   engine::Transform* parent) { return a.Instantiate(position, rotation, parent); });

    Class<Bundle>("Tolvik.Bundle")
        .Property("BundleName", [](const Bundle& b) { return b.BundleName(); })
        .Property("IsDispose", [](const Bundle& b) { return b.IsDispose(); })
        .Method("Hold", &Bundle::Hold)
        .Method("Return", &Bundle::Return)
        .Method("LoadAsset", [](Bundle& b, const std::string& name) { return b.LoadAsset(name); })
        .Method("LoadAsset",
                [](Bundle& b, const std::string& name, Type t) { return b.LoadAsset(name, Required(t)); })
        .Method("LoadAssetWithSubAssets",
                [](Bundle& b, const std::string& name) { return b.LoadAssetWithSubAssets(name); })
        .Method("LoadAssetWithSubAssets", [](Bundle& b, const std::string& name,
                                             Type t) { return b.LoadAssetWithSubAssets(name, Required(t)); })
        .Method("LoadAssetAsync", [](Bundle& b, const std::string& name) { return b.LoadAssetAsync(name); })
        .Method("LoadAssetAsync", [](Bundle& b, const std::string& name,
                                     Type t) { return b.LoadAssetAsync(name, Required(t)); })
        .Method("LoadAssetWithSubAssetsAsync",
                [](Bundle& b, const std::string& name) { return b.LoadAssetWithSubAssetsAsync(name); })
        .Method("LoadAssetWithSubAssetsAsync", [](Bundle& b, const std::string& name, Type t) {
            return b.LoadAssetWithSubAssetsAsync(name, Required(t));
        });

    // The requests are awaitables: keepWaiting is true while the load is under way.
    Class<AssetLoadRequest>("Tolvik.AssetLoadRequest")
        .Property("keepWaiting", [](AssetLoadRequest& r) { return r.KeepWaiting(); })
        .Property("Asset", [](AssetLoadRequest& r) { return r.Asset(); })
        .Property("AllAssets", [](AssetLoadRequest& r) { return r.AllAssets(); });

    Class<LoaderLoadRequest>("Tolvik.LoaderLoadRequest")
        .Property("keepWaiting", [](LoaderLoadRequest& r) { return r.KeepWaiting(); })
        .Property("LoadProgress", [](LoaderLoadRequest& r) { return r.LoadProgress(); })
        .Property("Bundle", [](LoaderLoadRequest& r) { return r.Bundle(); });
}

} // namespace Tolvik::detail
