// Loads one bundle file into an engine bundle and turns it into an AssetBundleBundle handle once the
// bundle and all its direct dependencies have finished. The bundle manager keeps one loader per
// bundle name, wires it to the loaders of the direct dependencies and starts it, synchronously
// (Load) or as a frame routine (LoadAsync). Main thread only.
#pragma once

#include "engine/AssetBundle.h"
#include "engine/Routine.h"
#include "resources/PendingBundleUses.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Tolvik {

class AssetBundleBundle;

class AssetBundleLoader : public std::enable_shared_from_this<AssetBundleLoader> {
public:
    enum class State : int32_t { None = 0, Loading = 1, Complete = 2, Error = 3 };
    using CompleteCallback = std::function<void(bool isError)>;

    State state = State::None;
    // The name as the manifest and the asset list write it (case-sensitive).
    std::string bundleName;
    // The bundle file chosen in the content roots; empty when it exists in neither.
    std::string bundleFullPath;
    // Direct dependencies that have not finished yet.
    int waitDepCount = 0;
    // Hold the bundle as soon as its handle is built.
    bool hold = false;
    // A direct dependency finished with Error; never cleared.
    bool depError = false;
    // The opened engine bundle until the handle takes it over.
    engine::Ref<engine::AssetBundle> assetBundleCache;
    // The handle, once the load completed without error.
    std::shared_ptr<AssetBundleBundle> bundle;
    // Loaders of the direct dependencies, in the manifest's order.
    std::vector<std::shared_ptr<AssetBundleLoader>> abLoaderDepList;
    // Cached node count of the dependency tree; 0 until first computed.
    int depChildNum = 0;
    // Keep the direct dependencies loaded until the completion check has taken their handles
    // (PendingBundleUses); given by the manager, dropped by the completion check.
    std::vector<PendingBundleUses::Claim> dependencyClaims;
    // The name of the manager's bundle that already uses an engine bundle (through its handle or
    // its loader), if any: adoption never takes such a one, as two handles would then unload one
    // engine bundle. Set by the manager; without it nothing counts as used.
    std::function<std::optional<std::string>(const engine::AssetBundle&)> bundleUsing;

    // Complete or Error, and no dependency left to wait for.
    bool IsComplete() const {
        return (state == State::Complete || state == State::Error) && waitDepCount == 0;
    }

    void Load();
    // The frame routine of an asynchronous load; its first step runs when it is started.
    engine::Routine LoadAsync();
    // One direct dependency finished (`err` when it ended in Error).
    void DepComplete(bool err);

    // The completion event: fires once, after the handle exists, then forgets its subscribers.
    int AddOnComplete(CompleteCallback callback);
    void RemoveOnComplete(int token);

    int GetChildDepNum();
    int GetChildDepCompleteNum();
    float GetLoadingProgress();

    // Unloads, with its objects, an engine bundle that was opened but never taken over by a handle.
    void ReleaseCache();

private:
    friend class AssetBundleManager;
    void CheckComplete();
    bool Adopt();
    static engine::Routine Run(std::shared_ptr<AssetBundleLoader> self);

    bool finished_ = false; // the completion check went through
    std::vector<std::pair<int, CompleteCallback>> onComplete_;
    int nextToken_ = 1;
};

} // namespace Tolvik
