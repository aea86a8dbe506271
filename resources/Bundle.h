// One loaded bundle as Lua and the Lua host see it. A bundle stays loaded while a registered owner
// lives (Hold), an asset handle it gave out is held, a loaded dependent counts it or an asynchronous
// asset load from it is in flight; the manager unloads it only when nothing does.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/Object.h"
#include "resources/Asset.h"
#include "resources/AssetLoadRequest.h"

namespace Tolvik {

class Bundle {
public:
    virtual ~Bundle() = default;

    // The bundle's name as the manifest and the asset list write it.
    virtual std::string BundleName() const = 0;
    virtual bool IsDispose() const = 0;
    // Registers `owner` (a live engine object) as a user of the bundle; throws "Please set the
    // owner!" without one.
    virtual void Hold(const engine::Ref<engine::Object>& owner) = 0;
    virtual void Return(const engine::Ref<engine::Object>& owner) = 0;
    // The forms without a type ask for any engine object.
    virtual std::shared_ptr<Asset> LoadAsset(const std::string& assetName) = 0;
    virtual std::shared_ptr<Asset> LoadAsset(const std::string& assetName, const engine::TypeInfo& type) = 0;
    // Nothing once the bundle is unloaded.
    virtual std::optional<AssetArray> LoadAssetWithSubAssets(const std::string& assetName) = 0;
    virtual std::optional<AssetArray> LoadAssetWithSubAssets(const std::string& assetName,
                                                             const engine::TypeInfo& type) = 0;
    virtual std::shared_ptr<AssetLoadRequest> LoadAssetAsync(const std::string& assetName) = 0;
    virtual std::shared_ptr<AssetLoadRequest> LoadAssetAsync(const std::string& assetName,
                                                             const engine::TypeInfo& type) = 0;
    virtual std::shared_ptr<AssetLoadRequest> LoadAssetWithSubAssetsAsync(const std::string& assetName) = 0;
    virtual std::shared_ptr<AssetLoadRequest> LoadAssetWithSubAssetsAsync(const std::string& assetName,
                                                                          const engine::TypeInfo& type) = 0;

protected:
    Bundle() = default;
    virtual void BundleName(std::string name) = 0;
    virtual void IsDispose(bool disposed) = 0;
};

} // namespace Tolvik
