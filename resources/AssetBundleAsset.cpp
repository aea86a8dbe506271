#include "resources/AssetBundleAsset.h"

#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "resources/AssetBundleBundle.h"

namespace Tolvik {

AssetBundleAsset::AssetBundleAsset(engine::Object* raw, std::string assetName,
                                   std::shared_ptr<AssetBundleBundle> b)
    : asset(raw), bundle(std::move(b)), assetName_(std::move(assetName)) {}

bool AssetBundleAsset::IsDispose() const { return bundle->IsDispose(); }

bool AssetBundleAsset::CheckDispose() const {
    if (!IsDispose()) return false;
    engine::Debug::LogError("AssetBundleAsset '" + assetName_ + "' is Dispose!");
    return true;
}

template <class Clone>
engine::GameObject* AssetBundleAsset::InstantiateWith(Clone clone) {
    if (CheckDispose()) return nullptr;
    auto* original = engine::Cast<engine::GameObject>(asset.Get());
    if (!original) return nullptr;
    engine::GameObject* copy = clone(*original);
    copy->SetName(original->GetName());
    bundle->Hold(copy);
    return copy;
}

engine::GameObject* AssetBundleAsset::Instantiate() {
    return InstantiateWith([](const engine::GameObject& g) { return engine::Instantiate(g); });
}

engine::GameObject* AssetBundleAsset::Instantiate(const engine::Vector3& position,
                                                  const engine::Quaternion& rotation) {
    return InstantiateWith(
        [&](const engine::GameObject& g) { return engine::Instantiate(g, position, rotation, nullptr); });
}

engine::GameObject* AssetBundleAsset::Instantiate(const engine::Vector3& position,
                                                  const engine::Quaternion& rotation,
                                                  engine::Transform* parent) {
    return InstantiateWith(
        [&](const engine::GameObject& g) { return engine::Instantiate(g, position, rotation, parent); });
}

engine::Object* AssetBundleAsset::RawAsset() {
    if (CheckDispose()) return nullptr;
    return asset.Get();
}

std::shared_ptr<Tolvik::Bundle> AssetBundleAsset::Bundle() {
    if (IsDispose()) return nullptr;
    return bundle;
}

std::string AssetBundleAsset::ToString() const { return "Tolvik.AssetBundleAsset(" + assetName_ + ")"; }

} // namespace Tolvik
