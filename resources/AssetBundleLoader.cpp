/*
 * Opens one bundle file, at once or across frames, and builds its handle when its own open and its
 * dependencies are done. Both paths take state from None through Loading to Complete or Error and
 * then call CheckComplete. DepComplete calls it too, so whichever ends last triggers the single
 * completion. If the open yields no bundle, Adopt looks for one already loaded under the same
 * name. The dependency loaders and waitDepCount have to be set before the load starts, or
 * completion could run without them.
 */
#include "resources/AssetBundleLoader.h"

#include "engine/Debug.h"
#include "resources/AssetBundleBundle.h"
#include "resources/AssetBundleManager.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

namespace Tolvik {

namespace {

// Owns an asynchronous open while its routine waits. When the routine is cut off before it took the
// bundle (the manager disposed or reset), the bundle is unloaded when it lands instead of staying
// open with no owner.
class PendingOpen {
public:
    explicit PendingOpen(std::shared_ptr<engine::AssetBundleCreateRequest> request)
        : request_(std::move(request)) {}
    // A copy would share the request, and its destructor would unload a bundle that had already
    // been taken.
    PendingOpen(const PendingOpen&) = delete;
    PendingOpen& operator=(const PendingOpen&) = delete;
    ~PendingOpen() {
        if (!request_) return;
        request_->OnCompleted([](engine::AssetBundleCreateRequest& r) {
            if (engine::AssetBundle* b = r.assetBundle()) b->Unload(true);
        });
    }
    // Empties request_ first, which turns the destructor into a no-op. Call it once, after the
    // request has finished: a second call would go through a null pointer.
    engine::AssetBundle* Take() { return std::exchange(request_, nullptr)->assetBundle(); }

private:
    std::shared_ptr<engine::AssetBundleCreateRequest> request_;
};

std::string ForwardSlashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

} // namespace

// The first loaded bundle with this name decides: if another handle or loader uses it, the search
// ends there. On false the cache is left as it was.
bool AssetBundleLoader::Adopt() {
    for (engine::AssetBundle* b : engine::AssetBundle::GetAllLoadedAssetBundles()) {
        if (b->GetName() != bundleName) continue;
        if (std::optional<std::string> user = bundleUsing ? bundleUsing(*b) : std::nullopt) {
            engine::Debug::LogError(
                "AssetBundle '" + bundleName + "' cannot be loaded: the engine bundle named '" + bundleName +
                "' belongs to the AssetBundle '" + *user + "', whose file carries that internal name");
            return false;
        }
        assetBundleCache = b;
        return true;
    }
    return false;
}

void AssetBundleLoader::Load() {
    // A loader runs once. A call during or after a load, including a synchronous call during an
    // asynchronous one, returns without effect.
    if (state != State::None) return;
    state = State::Loading;
    // The missing file is tested first, so it is logged even if a dependency failed as well. A
    // failed dependency alone logs nothing here.
    if (bundleFullPath.empty()) {
        state = State::Error;
        engine::Debug::LogError("CANNOT locate file: " + bundleName);
    } else if (depError) {
        state = State::Error;
    } else {
        bundleFullPath = ForwardSlashes(bundleFullPath);
        uint64_t offset = static_cast<uint64_t>(AssetBundleManager::GetAssetBundleOffset(bundleName));
        assetBundleCache = engine::AssetBundle::LoadFromFile(bundleFullPath, 0, offset);
        if (!assetBundleCache.Get()) Adopt();
        if (assetBundleCache.Get()) {
            state = State::Complete;
        } else {
            state = State::Error;
            engine::Debug::LogError("AssetBundle.LoadFromFile failed: " + bundleFullPath);
        }
    }
    CheckComplete();
}

engine::Routine AssetBundleLoader::LoadAsync() { return Run(shared_from_this()); }

// self is held in the coroutine frame and keeps the loader alive across the waits.
engine::Routine AssetBundleLoader::Run(std::shared_ptr<AssetBundleLoader> self) {
    if (self->state != State::None) co_return;
    self->state = State::Loading;
    if (self->bundleFullPath.empty()) {
        // Early failures also wait a frame, so a subscriber added right after the start still gets
        // the error.
        co_await engine::NextFrame{};
        self->state = State::Error;
        engine::Debug::LogError("CANNOT locate file: " + self->bundleName);
        self->CheckComplete();
        co_return;
    }
    if (self->depError) {
        co_await engine::NextFrame{};
        self->state = State::Error;
        self->CheckComplete();
        co_return;
    }
    self->bundleFullPath = ForwardSlashes(self->bundleFullPath);
    uint64_t offset = static_cast<uint64_t>(AssetBundleManager::GetAssetBundleOffset(self->bundleName));
    auto request = engine::AssetBundle::LoadFromFileAsync(self->bundleFullPath, 0, offset);
    // Declared before the wait, so destroying the suspended routine runs its destructor.
    PendingOpen open(request);
    co_await request;
    self->assetBundleCache = open.Take();
    if (!self->assetBundleCache.Get()) self->Adopt();
    if (self->assetBundleCache.Get()) {
        self->state = State::Complete;
    } else {
        self->state = State::Error;
        engine::Debug::LogError("AssetBundle.LoadFromFileAsync failed: " + self->bundleFullPath);
    }
    self->CheckComplete();
}

void AssetBundleLoader::CheckComplete() {
    // With state Complete and waitDepCount 2, this returns; the second DepComplete brings the
    // count to 0 and goes through.
    if ((state != State::Complete && state != State::Error) || waitDepCount != 0 || finished_) return;
    finished_ = true;
    if (depError) {
        state = State::Error;
        // A dependency can fail after this bundle was opened. The engine bundle is then unloaded
        // with its objects, and no handle is built.
        if (engine::AssetBundle* b = assetBundleCache.Get()) b->Unload(true);
        assetBundleCache = nullptr;
    }
    if (state == State::Complete) {
        std::unordered_set<std::shared_ptr<AssetBundleBundle>> deps;
        for (auto& dep : abLoaderDepList)
            if (dep && dep->bundle) deps.insert(dep->bundle);
        // The constructor reads the name and the engine bundle from this loader and leaves
        // assetBundleCache empty.
        bundle = std::make_shared<AssetBundleBundle>(*this, std::move(deps));
        if (hold) BundleManager::Instance()->SetBundleHold(bundle, true);
    }
    dependencyClaims.clear(); // the handle counts its dependencies from here on
    if (onComplete_.empty()) return;
    // Moved out before the calls, so a callback can add or remove subscribers without disturbing
    // the loop. Removing a token at this point no longer stops its call.
    auto subscribers = std::move(onComplete_);
    onComplete_.clear();
    const bool isError = state == State::Error;
    for (auto& [token, callback] : subscribers)
        callback(isError);
}

// The error is recorded before the check, so the last dependency's failure still counts.
void AssetBundleLoader::DepComplete(bool err) {
    --waitDepCount;
    if (err) depError = true;
    CheckComplete();
}

// Subscribe before completion: finished_ bars a second pass, so a later subscriber is not called.
int AssetBundleLoader::AddOnComplete(CompleteCallback callback) {
    int token = nextToken_++;
    onComplete_.emplace_back(token, std::move(callback));
    return token;
}

void AssetBundleLoader::RemoveOnComplete(int token) {
    std::erase_if(onComplete_, [token](auto& s) { return s.first == token; });
}

// Counts grow with the number of paths through the dependency graph, which a crafted manifest can
// make huge: they saturate at the int range, and each call visits every loader once.
namespace {
constexpr int64_t kCountCap = INT32_MAX;
// Both inputs are at most the cap, so the 64-bit sum cannot overflow: 2147483647 + 5 gives
// 2147483647.
int64_t Saturated(int64_t a, int64_t b) { return std::min(kCountCap, a + b); }
} // namespace

// A shared dependency counts once per path. If A needs B and C, and both need D, then D is 1, B
// and C are 2 and A is 5. The count includes the loader itself, so 0 can mean "not computed"; the
// result is kept, so the dependency list must be final before the first call.
int AssetBundleLoader::GetChildDepNum() {
    if (depChildNum != 0) return depChildNum;
    int64_t n = 1;
    for (auto& dep : abLoaderDepList)
        if (dep) n = Saturated(n, dep->GetChildDepNum());
    depChildNum = static_cast<int>(n);
    return depChildNum;
}

int AssetBundleLoader::GetChildDepCompleteNum() {
    // Lives for one call only, as completion changes between calls, unlike the cached total.
    std::unordered_map<const AssetBundleLoader*, int64_t> memo;
    std::function<int64_t(const AssetBundleLoader&)> count = [&](const AssetBundleLoader& l) -> int64_t {
        if (auto it = memo.find(&l); it != memo.end()) return it->second;
        int64_t n = l.IsComplete() ? 1 : 0;
        for (auto& dep : l.abLoaderDepList)
            if (dep) n = Saturated(n, count(*dep));
        memo.emplace(&l, n);
        return n;
    };
    return static_cast<int>(count(*this));
}

float AssetBundleLoader::GetLoadingProgress() {
    // With only D complete in the example above, B and C count 1 each and A counts 2, so the
    // progress is 2 / 5 = 0.4. The divisor is at least 1.
    return static_cast<float>(GetChildDepCompleteNum()) / static_cast<float>(GetChildDepNum());
}

// Does nothing once a handle has taken the engine bundle over, because the cache is empty by then.
void AssetBundleLoader::ReleaseCache() {
    if (engine::AssetBundle* b = assetBundleCache.Get()) b->Unload(true);
    assetBundleCache = nullptr;
}

} // namespace Tolvik
