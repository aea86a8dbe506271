#include "resources/AssetBundleLoaderLoadRequest.h"

#include "resources/AssetBundleBundle.h"

namespace Tolvik {

bool AssetBundleLoaderLoadRequest::KeepWaiting() { return loader && !loader->IsComplete(); }

std::shared_ptr<Tolvik::Bundle> AssetBundleLoaderLoadRequest::Bundle() {
    return loader ? loader->bundle : nullptr;
}

float AssetBundleLoaderLoadRequest::LoadProgress() { return loader ? loader->GetLoadingProgress() : 1.0f; }

} // namespace Tolvik
