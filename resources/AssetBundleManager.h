// The bundle manager: reads the content index (the bundle manifest from the manifest bundle and the
// asset list), answers asset queries, loads bundles with their dependencies synchronously or as
// frame routines through one AssetBundleLoader per bundle, loads assets through the handles, holds
// bundles that must stay, unloads the ones nothing uses any more, and tears everything down on
// Dispose or ResetAssetBundle.
//
// Content layout, in both content roots (hot-update copy first, ResourceUtils):
//   assetbundles/assetbundles    the manifest bundle (never padded)
//   assetbundles/assetlist.txt   the asset list (AssetBundleFileList)
//   assetbundles/<bundle name>   one file per bundle, padded by BundleOffset when
//                                TolvikManager::isEncrypAssetBundle is set
//
// A bundle that a loading dependent or a waiting asset request will still take is kept from
// UnloadUnusedBundles by a claim (PendingBundleUses) besides the counts of its handle.
//
// The index comes from downloadable content: a manifest with a dependency cycle fails the loads
// that meet the cycle (with an error) instead of recursing without end. Main thread only.
#pragma once

#include "engine/AssetBundleManifest.h"
#include "resources/AssetBundleBundle.h"
#include "resources/AssetBundleLoader.h"
#include "resources/BundleManager.h"
#include "resources/PendingBundleUses.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Tolvik {

class AssetBundleManager : public BundleManager {
    ENGINE_OBJECT(AssetBundleManager, "Tolvik.AssetBundleManager", BundleManager)
public:
    bool CanDispose() override;
    void Dispose() override;
    void ResetAssetBundle() override;
    bool AssetExists(const std::string& path) override;
    std::optional<std::string> AssetBundleName(const std::string& path) override;
    std::shared_ptr<Asset> LoadAsset(const std::string& path) override;
    std::shared_ptr<Asset> LoadAsset(const std::string& path, const engine::TypeInfo& type) override;
    std::optional<AssetArray> LoadAssetWithSubAssets(const std::string& path) override;
    std::optional<AssetArray> LoadAssetWithSubAssets(const std::string& path,
                                                     const engine::TypeInfo& type) override;
    std::shared_ptr<AssetLoadRequest> LoadAssetAsync(const std::string& path) override;
    std::shared_ptr<AssetLoadRequest> LoadAssetAsync(const std::string& path,
                                                     const engine::TypeInfo& type) override;
    std::shared_ptr<AssetLoadRequest> LoadAssetWithSubAssetsAsync(const std::string& path) override;
    std::shared_ptr<AssetLoadRequest> LoadAssetWithSubAssetsAsync(const std::string& path,
                                                                  const engine::TypeInfo& type) override;
    // mode 0: the asset alone; 1: with its sub-assets.
    std::shared_ptr<AssetLoadRequest> LoadAssetAsyncImpl(const std::string& path,
                                                         const engine::TypeInfo& type, int mode);
    std::shared_ptr<Tolvik::Bundle> LoadBundle(const std::string& bundleName, bool hold) override;
    std::shared_ptr<LoaderLoadRequest> LoadBundleAsync(const std::string& bundleName, bool hold) override;
    void SetBundleHold(const std::shared_ptr<Tolvik::Bundle>& bundle, bool hold) override;
    void UnloadUnusedBundles(bool unloadAllLoadedObjects) override;
    std::string LoadString(const std::string& fullPath) override;

    // "assetbundles" joined with `path`.
    static std::string FilePath(const std::string& path);
    // Creates the hot-update folder when it is missing.
    void initHotUpdatePath();
    // The manifest's 128-bit hash of the bundle as 32 hex digits (all zeros for an unknown name).
    std::string GetAssetBundleHash(const std::string& bundleName) const;
    // The sum of the ASCII bytes of `s`, every other character counting as "?" (63).
    static int GetStringAsciiCount(const std::string& s);
    // Where the bundle data of the bundle's file start: 0 unless bundle padding is on.
    static int GetAssetBundleOffset(const std::string& bundleName);
    std::unordered_set<std::shared_ptr<AssetBundleBundle>>
    CollectDepAssetBundleBundles(const std::string& bundleName);

    // Read-only views of the manager's state.
    const std::unordered_map<std::string, std::shared_ptr<AssetBundleLoader>>& Loaders() const {
        return loaders;
    }
    const std::unordered_map<std::string, std::vector<std::string>>& BundleAssets() const { return bundles; }
    const std::unordered_set<std::string>& HoldBundleNames() const { return holdBundleNames; }
    const PendingBundleUses& PendingUses() const { return pendingUses; }

protected:
    void Awake() override;

private:
    void ReadContentIndex();
    // Stops the loads and unloads every bundle, warning about cut-off loads.
    void UnloadEverything();
    std::optional<std::string> BundleForLoad(const std::string& path);
    std::vector<std::string> DirectDependencies(const std::string& bundleName) const;
    std::shared_ptr<AssetBundleLoader> MakeLoader(const std::string& name, bool hold,
                                                  std::vector<std::shared_ptr<AssetBundleLoader>> deps);
    std::shared_ptr<AssetBundleLoader> LoadWithDependencies(const std::string& name, bool hold);
    std::shared_ptr<AssetBundleLoader> LoadAsyncWithDependencies(const std::string& name, bool hold);
    std::shared_ptr<AssetBundleBundle> LoadBundleHandle(const std::string& name, bool hold);
    using DependencyLoad = std::shared_ptr<AssetBundleLoader> (AssetBundleManager::*)(const std::string&,
                                                                                      bool);
    // The loaders of the direct dependencies of `name`, each from `load`, in the manifest's order;
    // nothing (with an error) when `name` is already being descended into (a cycle) or the chain
    // of dependencies above it is already kMaxDependencyDepth long.
    std::optional<std::vector<std::shared_ptr<AssetBundleLoader>>> LoadDependencies(const std::string& name,
                                                                                    DependencyLoad load);
    // Registers `loader` and claims its dependencies until it completes.
    void Register(const std::shared_ptr<AssetBundleLoader>& loader);
    // The name of the bundle whose handle or loader holds `engineBundle`, if any.
    std::optional<std::string> BundleUsing(const engine::AssetBundle& engineBundle) const;
    // Loading walks a bundle's dependencies depth first. A manifest comes with downloaded content
    // and may chain bundles arbitrarily deep; real content stays far below this limit.
    static constexpr std::size_t kMaxDependencyDepth = 512;

    std::unique_ptr<engine::AssetBundleManifest> manifest;
    std::unordered_map<std::string, std::string> assets;
    std::unordered_map<std::string, std::vector<std::string>> bundles;
    std::unordered_map<std::string, std::shared_ptr<AssetBundleLoader>> loaders;
    std::unordered_set<std::string> holdBundleNames;
    PendingBundleUses pendingUses;
    // The bundles whose dependencies are being loaded, outermost first in time.
    std::unordered_set<std::string> descending_;
};

} // namespace Tolvik
