// One asset taken from an AssetBundleBundle. Its bundle keeps at most one live handle per raw
// asset, so loading the same asset again gives the same handle.
#pragma once

#include <memory>
#include <string>

#include "engine/Object.h"
#include "resources/Asset.h"

namespace Tolvik {

class AssetBundleBundle;

class AssetBundleAsset : public Asset {
public:
    AssetBundleAsset(engine::Object* raw, std::string assetName, std::shared_ptr<AssetBundleBundle> bundle);

    // The raw asset.
    engine::Ref<engine::Object> asset;
    // Never null.
    std::shared_ptr<AssetBundleBundle> bundle;

    std::string AssetName() const override { return assetName_; }
    engine::GameObject* Instantiate() override;
    engine::GameObject* Instantiate(const engine::Vector3& position,
                                    const engine::Quaternion& rotation) override;
    engine::GameObject* Instantiate(const engine::Vector3& position, const engine::Quaternion& rotation,
                                    engine::Transform* parent) override;
    engine::Object* RawAsset() override;
    std::shared_ptr<Tolvik::Bundle> Bundle() override;
    bool IsDispose() const override;

    // "Tolvik.AssetBundleAsset(<asset name>)".
    std::string ToString() const;
    // Replaces the raw asset.
    void SetAsset(engine::Object* raw) { asset = raw; }

protected:
    void AssetName(std::string name) override { assetName_ = std::move(name); }

private:
    // Logs the error and answers true when the bundle is unloaded.
    bool CheckDispose() const;
    template <class Clone>
    engine::GameObject* InstantiateWith(Clone clone);

    std::string assetName_;
};

} // namespace Tolvik
