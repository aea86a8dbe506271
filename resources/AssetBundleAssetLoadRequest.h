// An asynchronous asset load of the bundle system, which may first wait for its bundle to load.
#pragma once

#include "engine/TypeInfo.h"
#include "resources/AssetBundleAsset.h"
#include "resources/AssetLoadRequest.h"
#include "resources/PendingBundleUses.h"

#include <memory>
#include <optional>
#include <string>

namespace Tolvik {

class AssetBundleBundle;
class AssetBundleLoaderLoadRequest;

class AssetBundleAssetLoadRequest : public AssetLoadRequest,
                                    public std::enable_shared_from_this<AssetBundleAssetLoadRequest> {
public:
    // A request that is already complete, without a result.
    AssetBundleAssetLoadRequest();
    AssetBundleAssetLoadRequest(std::string assetName, const engine::TypeInfo& type, int mode);

    // A load from `bundle`, started at once.
    static std::shared_ptr<AssetBundleAssetLoadRequest>
    Start(const std::shared_ptr<AssetBundleBundle>& bundle, std::string assetName,
          const engine::TypeInfo& type, int mode);
    // A load that starts once the bundle load `abllr` has finished and something waits on this
    // request. `bundleClaim` keeps the bundle loaded until then (PendingBundleUses).
    static std::shared_ptr<AssetBundleAssetLoadRequest>
    After(std::shared_ptr<AssetBundleLoaderLoadRequest> abllr, std::string assetName,
          const engine::TypeInfo& type, int mode, PendingBundleUses::Claim bundleClaim = {});

    const std::string assetName;
    const engine::TypeInfo* const type;
    // 0: the asset alone; 1: with its sub-assets.
    const int mode;
    std::shared_ptr<AssetBundleAsset> asset;
    std::optional<AssetArray> allAssets;
    bool complete = false;
    std::shared_ptr<AssetBundleLoaderLoadRequest> abllr;
    // Held while the request waits on `abllr`; dropped once the asset load started or the request
    // ended without one.
    PendingBundleUses::Claim bundleClaim;

    bool KeepWaiting() override;
    std::shared_ptr<Tolvik::Asset> Asset() override { return asset; }
    std::optional<AssetArray> AllAssets() override { return allAssets; }

    void SetAsset(std::shared_ptr<AssetBundleAsset> a) { asset = std::move(a); }
    void SetAllAssets(AssetArray all) { allAssets = std::move(all); }
    void SetComplete() { complete = true; }
};

} // namespace Tolvik
