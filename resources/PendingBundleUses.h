// The uses of bundles that are promised but not yet visible on the bundle handles: the one place
// that keeps such bundles from AssetBundleManager::UnloadUnusedBundles.
//
// A handle counts its own users (owners, asset handles, completed dependents, asset loads in
// flight). Two users exist before any of those counts can see them:
//   - a registered loader that has not completed takes the handles of its direct dependencies
//     when it completes (AssetBundleBundle's dependency count starts only then);
//   - an asynchronous asset request that waits for its bundle starts its asset load only when it
//     is next asked, which may be frames after the bundle landed.
// Each takes a Claim on the bundle's name. While any claim on a name lives, the bundle of that
// name is used. A claim ends when the last copy of it is dropped: the loader drops its claims when
// it completes, the request when it has started its asset load (from then on the handle's count of
// asynchronous loads covers it) or finished without one, or when it is destroyed unasked.
// Forget ends every claim at once (Dispose and reset); claims still held somewhere then count for
// nothing. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

namespace Tolvik {

class PendingBundleUses {
public:
    // Copyable; the use ends when the last copy goes.
    using Claim = std::shared_ptr<const void>;

    Claim Take(const std::string& bundleName);
    bool IsClaimed(const std::string& bundleName) const;
    void Forget();

private:
    using Counts = std::unordered_map<std::string, int>;
    std::shared_ptr<Counts> counts_ = std::make_shared<Counts>();
};

} // namespace Tolvik
