/*
 * Drives one asynchronous asset load, either started at once or parked behind a bundle load that
 * is still running. A parked request moves forward only when KeepWaiting is called: the call that
 * finds the bundle load finished hands the request to the bundle's load routine, and later calls
 * just read the flag which that routine sets.
 */
#include "resources/AssetBundleAssetLoadRequest.h"

#include "engine/Object.h"
#include "resources/AssetBundleBundle.h"
#include "resources/AssetBundleLoaderLoadRequest.h"

namespace Tolvik {

AssetBundleAssetLoadRequest::AssetBundleAssetLoadRequest()
    : type(&engine::Object::StaticType()), mode(0), complete(true) {}

AssetBundleAssetLoadRequest::AssetBundleAssetLoadRequest(std::string name, const engine::TypeInfo& t, int m)
    : assetName(std::move(name)), type(&t), mode(m) {}

std::shared_ptr<AssetBundleAssetLoadRequest>
AssetBundleAssetLoadRequest::Start(const std::shared_ptr<AssetBundleBundle>& bundle, std::string assetName,
                                   const engine::TypeInfo& type, int mode) {
    auto request = std::make_shared<AssetBundleAssetLoadRequest>(std::move(assetName), type, mode);
    bundle->StartAssetLoad(request);
    return request;
}

std::shared_ptr<AssetBundleAssetLoadRequest>
AssetBundleAssetLoadRequest::After(std::shared_ptr<AssetBundleLoaderLoadRequest> abllr, std::string assetName,
                                   const engine::TypeInfo& type, int mode,
                                   PendingBundleUses::Claim bundleClaim) {
    auto request = std::make_shared<AssetBundleAssetLoadRequest>(std::move(assetName), type, mode);
    request->abllr = std::move(abllr);
    request->bundleClaim = std::move(bundleClaim);
    return request;
}

bool AssetBundleAssetLoadRequest::KeepWaiting() {
    if (abllr) {
        if (abllr->KeepWaiting()) return true;
        // Read before abllr is released, because the loader is reached through it. A null loader,
        // or one that ended without a handle, ends the request with no asset.
        std::shared_ptr<AssetBundleBundle> bundle = abllr->loader ? abllr->loader->bundle : nullptr;
        abllr.reset();
        if (bundle) {
            // The load counts among the bundle's asynchronous loads from its first step on.
            bundle->StartAssetLoad(shared_from_this());
            // Dropped after the start, not before, so that the claim covers the bundle until the
            // load has been handed over.
            bundleClaim.reset();
            return true;
        }
        bundleClaim.reset();
        complete = true;
        return false;
    }
    return !complete;
}

} // namespace Tolvik
