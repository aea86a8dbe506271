// The awaitable over one bundle loader that LoadBundleAsync returns.
#pragma once

#include <memory>

#include "resources/AssetBundleLoader.h"
#include "resources/LoaderLoadRequest.h"

namespace Tolvik {

class AssetBundleLoaderLoadRequest : public LoaderLoadRequest {
public:
    explicit AssetBundleLoaderLoadRequest(std::shared_ptr<AssetBundleLoader> loader)
        : loader(std::move(loader)) {}

    // May be null: a request without a loader is done at once.
    std::shared_ptr<AssetBundleLoader> loader;

    // True while the loader has not finished.
    bool KeepWaiting() override;
    std::shared_ptr<Tolvik::Bundle> Bundle() override;
    // Finished nodes of the dependency tree over its node count; 1 without a loader.
    float LoadProgress() override;
};

} // namespace Tolvik
