// One loaded engine bundle of the bundle system. It records who still uses it: owner objects
// (Hold), the asset handles it gave out (at most one live handle per raw asset), the bundles that
// depend on it and the asynchronous asset loads in flight, so that the manager unloads it only when
// nothing does. Built by its loader, unloaded only by the manager. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "engine/AssetBundle.h"
#include "engine/Object.h"
#include "resources/Bundle.h"

namespace Tolvik {

class AssetBundleAsset;
class AssetBundleAssetLoadRequest;
class AssetBundleLoader;

class AssetBundleBundle : public Bundle, public std::enable_shared_from_this<AssetBundleBundle> {
public:
    // Takes over the loader's engine bundle; counts itself as a dependent of every live handle in
    // `deps`.
    AssetBundleBundle(AssetBundleLoader& loader, std::unordered_set<std::shared_ptr<AssetBundleBundle>> deps);

    // The engine bundle; empty after disposal.
    engine::Ref<engine::AssetBundle> assetBundle;
    // Handles of the direct dependencies; nothing after disposal.
    std::optional<std::unordered_set<std::shared_ptr<AssetBundleBundle>>> deps;
    // Owners: instance id to a handle of the owner.
    std::unordered_map<engine::InstanceId, engine::Ref<engine::Object>> references;
    // Asset handles given out: the raw asset's instance id to a weak reference to its handle.
    std::unordered_map<engine::InstanceId, std::weak_ptr<AssetBundleAsset>> assetReferences;
    // Live dependent handles that count this one among their dependencies.
    int depRefCount = 0;
    // Asynchronous asset loads from this bundle in flight.
    int asyncCount = 0;

    engine::AssetBundle* AssetBundle() const { return assetBundle.Get(); }
    bool IsLoadingAsync() const { return asyncCount > 0; }
    // No dependent, no asynchronous load, no live owner and no live asset handle. Prunes the maps.
    bool IsUnused();
    // Unloads the engine bundle (with its loaded objects when asked) and stops counting as a
    // dependent. Only the manager calls it; a second call does nothing.
    void Dispose(bool unloadAllLoadedObjects);

    std::string BundleName() const override { return bundleName_; }
    bool IsDispose() const override { return isDispose_; }
    void Hold(const engine::Ref<engine::Object>& owner) override;
    void Return(const engine::Ref<engine::Object>& owner) override;
    std::shared_ptr<Asset> LoadAsset(const std::string& assetName) override;
    std::shared_ptr<Asset> LoadAsset(const std::string& assetName, const engine::TypeInfo& type) override;
    std::optional<AssetArray> LoadAssetWithSubAssets(const std::string& assetName) override;
    std::optional<AssetArray> LoadAssetWithSubAssets(const std::string& assetName,
                                                     const engine::TypeInfo& type) override;
    std::shared_ptr<AssetLoadRequest> LoadAssetAsync(const std::string& assetName) override;
    std::shared_ptr<AssetLoadRequest> LoadAssetAsync(const std::string& assetName,
                                                     const engine::TypeInfo& type) override;
    std::shared_ptr<AssetLoadRequest> LoadAssetWithSubAssetsAsync(const std::string& assetName) override;
    std::shared_ptr<AssetLoadRequest> LoadAssetWithSubAssetsAsync(const std::string& assetName,
                                                                  const engine::TypeInfo& type) override;

    // Starts the asset-load frame routine for `request` on the manager's component.
    void StartAssetLoad(const std::shared_ptr<AssetBundleAssetLoadRequest>& request);

protected:
    void BundleName(std::string name) override { bundleName_ = std::move(name); }
    void IsDispose(bool disposed) override { isDispose_ = disposed; }

private:
    // Live owners plus live asset handles, after dropping the dead ones.
    int UpdateReference();
    friend class AssetBundleManager;
    // The one live handle of `raw`, made when there is none.
    std::shared_ptr<AssetBundleAsset> HandleFor(engine::Object* raw, const std::string& name);
    static engine::Routine LoadAssetRoutine(std::shared_ptr<AssetBundleBundle> self,
                                            std::shared_ptr<AssetBundleAssetLoadRequest> request);

    std::string bundleName_;
    bool isDispose_ = false;
};

} // namespace Tolvik
