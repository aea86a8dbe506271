// The abstract resource manager that Lua, the Lua host and the boot scene call, reached as
// BundleManager::Instance(). Its type provider picks the concrete manager: AssetBundleManager on a
// device, the type in TolvikManager::simulateBundleType in editor simulation. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/Singleton.h"
#include "resources/Asset.h"
#include "resources/AssetLoadRequest.h"
#include "resources/Bundle.h"
#include "resources/LoaderLoadRequest.h"

namespace Tolvik {

class BundleManager;

// The type provider of BundleManager's singleton (BundleManager::SingletonType).
class BundleManagerSingletonType : public ISingletonType<BundleManager> {
public:
    const engine::TypeInfo& Type() override;
};

class BundleManager : public Singleton<BundleManager, BundleManagerSingletonType> {
    ENGINE_OBJECT(BundleManager, "Tolvik.BundleManager", engine::Component)
public:
    using SingletonType = BundleManagerSingletonType;

    // When set, an asynchronous asset load of a bundle that has no loader yet loads that bundle
    // synchronously first.
    bool IsLoadAssetAsyncButBundleSync = false;

    // True when no bundle load and no asynchronous asset load is under way.
    virtual bool CanDispose() = 0;
    // Stops the loads and unloads every bundle with its objects.
    virtual void Dispose() {}
    virtual bool AssetExists(const std::string& path) = 0;
    // The name of the bundle that holds the asset, or nothing.
    virtual std::optional<std::string> AssetBundleName(const std::string& path) = 0;
    virtual std::shared_ptr<Asset> LoadAsset(const std::string& path) = 0;
    virtual std::shared_ptr<Asset> LoadAsset(const std::string& path, const engine::TypeInfo& type) = 0;
    virtual std::optional<AssetArray> LoadAssetWithSubAssets(const std::string& path) = 0;
    virtual std::optional<AssetArray> LoadAssetWithSubAssets(const std::string& path,
                                                             const engine::TypeInfo& type) = 0;
    // Never null.
    virtual std::shared_ptr<AssetLoadRequest> LoadAssetAsync(const std::string& path) = 0;
    virtual std::shared_ptr<AssetLoadRequest> LoadAssetAsync(const std::string& path,
                                                             const engine::TypeInfo& type) = 0;
    virtual std::shared_ptr<AssetLoadRequest> LoadAssetWithSubAssetsAsync(const std::string& path) = 0;
    virtual std::shared_ptr<AssetLoadRequest> LoadAssetWithSubAssetsAsync(const std::string& path,
                                                                          const engine::TypeInfo& type) = 0;
    virtual std::shared_ptr<Tolvik::Bundle> LoadBundle(const std::string& bundleName, bool hold) = 0;
    // Never null.
    virtual std::shared_ptr<LoaderLoadRequest> LoadBundleAsync(const std::string& bundleName, bool hold) = 0;
    virtual void SetBundleHold(const std::shared_ptr<Tolvik::Bundle>& bundle, bool hold) = 0;
    virtual void UnloadUnusedBundles(bool unloadAllLoadedObjects) = 0;
    // The text of the file at the full path `fullPath`, or empty text.
    virtual std::string LoadString(const std::string& fullPath) = 0;
    // Unloads everything and reads the manifest bundle and the asset list again.
    virtual void ResetAssetBundle() = 0;

    // Passes `msg` to the framework's debug channel (TolvikManager::Debug).
    void printMsg(const std::string& msg);
    // True only inside the editor with TolvikManager::isAssetBundleSimulateMode set; writing it
    // changes nothing.
    static bool IsAssetBundleSimulateMode();
    static void IsAssetBundleSimulateMode(bool) {}

protected:
    BundleManager() = default;
};

} // namespace Tolvik
