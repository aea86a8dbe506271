// The bundle manifest: every bundle of a content build with its direct dependencies (in build
// order) and its 128-bit content hash. A manifest bundle carries it under kManifestAssetName.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/Hash128.h"
#include "engine/Object.h"

namespace engine {

class AssetBundleManifest final : public Object {
    ENGINE_OBJECT(AssetBundleManifest, "Engine.AssetBundleManifest", Object)
public:
    struct Bundle {
        std::string name;
        Hash128 hash;
        std::vector<std::string> dependencies;
    };

    explicit AssetBundleManifest(std::vector<Bundle> bundles);
    // Reads the manifest payload of a bundle (engine/BundleFile.h). Throws std::runtime_error
    // naming what is wrong.
    static std::vector<Bundle> ParsePayload(std::string_view json);

    const std::vector<Bundle>& Bundles() const { return bundles_; }
    // Bundle names in build order.
    std::vector<std::string> GetAllAssetBundles() const;
    // Direct dependencies in build order; empty for an unknown name.
    std::vector<std::string> GetDirectDependencies(std::string_view bundleName) const;
    // Every bundle reached through dependencies, each once, nearest first; the bundle itself is
    // left out even when a dependency cycle leads back to it.
    std::vector<std::string> GetAllDependencies(std::string_view bundleName) const;
    // The content hash; an all-zero hash for an unknown name.
    Hash128 GetAssetBundleHash(std::string_view bundleName) const;

private:
    const Bundle* Find(std::string_view name) const;
    std::vector<Bundle> bundles_;
    std::unordered_map<std::string, size_t> byName_;
};

} // namespace engine
