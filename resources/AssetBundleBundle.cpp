/*
 * Serves assets from one engine bundle and keeps the counts that decide whether it is still in
 * use. Synchronous and asynchronous loads both end in HandleFor, which shares one handle per raw
 * asset. A handle owns its bundle object while the bundle refers back weakly, so a handle dies as
 * soon as its users drop it. Loads test the disposed flag before they touch the engine bundle, and
 * the asynchronous routine tests it again after its wait.
 */
#include "resources/AssetBundleBundle.h"

#include <stdexcept>

#include "engine/Debug.h"
#include "resources/AssetBundleAsset.h"
#include "resources/AssetBundleAssetLoadRequest.h"
#include "resources/AssetBundleLoader.h"
#include "resources/BundleManager.h"

namespace Tolvik {

namespace {
constexpr const char* kDisposed = "AssetBundleBundle is Dispose!";
}

AssetBundleBundle::AssetBundleBundle(AssetBundleLoader& loader,
                                     std::unordered_set<std::shared_ptr<AssetBundleBundle>> dependencies) {
    bundleName_ = loader.bundleName;
    assetBundle = loader.assetBundleCache;
    // Emptied so that a later ReleaseCache on the loader finds nothing to unload; from here on
    // only this handle unloads the engine bundle.
    loader.assetBundleCache = nullptr;
    for (auto& d : dependencies)
        if (!d->IsDispose()) ++d->depRefCount;
    deps = std::move(dependencies);
}

void AssetBundleBundle::Hold(const engine::Ref<engine::Object>& owner) {
    engine::Object* o = owner.Get();
    if (!o) throw std::runtime_error("Please set the owner!");
    // Keyed by instance id: holding twice with the same owner leaves one entry, and a single
    // Return removes it.
    references[o->GetInstanceID()] = owner;
}

// Works on the stored id instead of Get, so an owner that has since been destroyed can still be
// returned. An owner that holds nothing is ignored; an unset reference throws.
void AssetBundleBundle::Return(const engine::Ref<engine::Object>& owner) {
    if (!owner.IsSet()) throw engine::NullObjectError();
    references.erase(owner.Id());
}

// Dead entries stay in the maps until this sweep, so the sizes mean something only right after it.
// Two live owners, one destroyed owner and one live handle give 3.
int AssetBundleBundle::UpdateReference() {
    std::erase_if(references, [](auto& r) { return r.second.Get() == nullptr; });
    std::erase_if(assetReferences, [](auto& r) { return r.second.expired(); });
    return static_cast<int>(references.size() + assetReferences.size());
}

// The two counters come first, so the maps are swept only when neither counter keeps the bundle in
// use.
bool AssetBundleBundle::IsUnused() { return depRefCount <= 0 && asyncCount <= 0 && UpdateReference() == 0; }

void AssetBundleBundle::Dispose(bool unloadAllLoadedObjects) {
    if (isDispose_) return;
    // Set before any other step, so a nested call returns at once and new loads are refused during
    // the unload.
    isDispose_ = true;
    references.clear();
    if (deps) {
        // Gives back what the constructor added, which lets a dependency become unused in its
        // turn.
        for (auto& d : *deps)
            if (!d->IsDispose()) --d->depRefCount;
        deps.reset();
    }
    if (engine::AssetBundle* b = assetBundle.Get()) b->Unload(unloadAllLoadedObjects);
    assetBundle = nullptr;
    engine::Debug::Log(std::string("AssetBundle.Unload(") + (unloadAllLoadedObjects ? "True" : "False") +
                       "): " + bundleName_);
}

std::shared_ptr<AssetBundleAsset> AssetBundleBundle::HandleFor(engine::Object* raw, const std::string& name) {
    const engine::InstanceId id = raw->GetInstanceID();
    if (auto it = assetReferences.find(id); it != assetReferences.end()) {
        if (std::shared_ptr<AssetBundleAsset> live = it->second.lock()) {
            // Only the raw pointer is refreshed. The handle keeps the name it was first made with,
            // even when this call asks under another one.
            live->SetAsset(raw);
            return live;
        }
        // An expired entry has to go first: emplace leaves an existing key untouched, and the new
        // handle would not be recorded.
        assetReferences.erase(it);
    }
    auto handle = std::make_shared<AssetBundleAsset>(raw, name, shared_from_this());
    assetReferences.emplace(id, handle);
    return handle;
}

std::shared_ptr<Asset> AssetBundleBundle::LoadAsset(const std::string& assetName) {
    return LoadAsset(assetName, engine::Object::StaticType());
}

std::shared_ptr<Asset> AssetBundleBundle::LoadAsset(const std::string& assetName,
                                                    const engine::TypeInfo& type) {
    if (isDispose_) {
        engine::Debug::LogError(kDisposed);
        return nullptr;
    }
    engine::AssetBundle* b = assetBundle.Get();
    engine::Object* raw = b ? b->LoadAsset(assetName, type) : nullptr;
    return raw ? HandleFor(raw, assetName) : nullptr;
}

std::optional<AssetArray> AssetBundleBundle::LoadAssetWithSubAssets(const std::string& assetName) {
    return LoadAssetWithSubAssets(assetName, engine::Object::StaticType());
}

// An empty optional means the bundle is disposed; an empty array means that nothing was found or
// the engine bundle is gone. The handles made here carry the requested name, not names of their
// own.
std::optional<AssetArray> AssetBundleBundle::LoadAssetWithSubAssets(const std::string& assetName,
                                                                    const engine::TypeInfo& type) {
    if (isDispose_) {
        engine::Debug::LogError(kDisposed);
        return std::nullopt;
    }
    AssetArray out;
    if (engine::AssetBundle* b = assetBundle.Get())
        for (engine::Object* raw : b->LoadAssetWithSubAssets(assetName, type))
            out.push_back(HandleFor(raw, assetName));
    return out;
}

std::shared_ptr<AssetLoadRequest> AssetBundleBundle::LoadAssetAsync(const std::string& assetName) {
    return LoadAssetAsync(assetName, engine::Object::StaticType());
}

std::shared_ptr<AssetLoadRequest> AssetBundleBundle::LoadAssetAsync(const std::string& assetName,
                                                                    const engine::TypeInfo& type) {
    auto request = std::make_shared<AssetBundleAssetLoadRequest>(assetName, type, 0);
    StartAssetLoad(request);
    return request;
}

std::shared_ptr<AssetLoadRequest>
AssetBundleBundle::LoadAssetWithSubAssetsAsync(const std::string& assetName) {
    return LoadAssetWithSubAssetsAsync(assetName, engine::Object::StaticType());
}

std::shared_ptr<AssetLoadRequest>
AssetBundleBundle::LoadAssetWithSubAssetsAsync(const std::string& assetName, const engine::TypeInfo& type) {
    auto request = std::make_shared<AssetBundleAssetLoadRequest>(assetName, type, 1);
    StartAssetLoad(request);
    return request;
}

void AssetBundleBundle::StartAssetLoad(const std::shared_ptr<AssetBundleAssetLoadRequest>& request) {
    BundleManager::Instance()->StartRoutine(LoadAssetRoutine(shared_from_this(), request));
}

// Both parameters are taken by value so that the coroutine frame owns them across the wait. The
// bundle object therefore outlives the load even if its other owners let go.
engine::Routine AssetBundleBundle::LoadAssetRoutine(std::shared_ptr<AssetBundleBundle> self,
                                                    std::shared_ptr<AssetBundleAssetLoadRequest> request) {
    if (self->isDispose_) {
        engine::Debug::LogError(kDisposed);
        request->SetComplete();
        co_return;
    }
    // Raised before the first wait, so IsUnused answers false while the load is in flight.
    ++self->asyncCount;
    std::shared_ptr<engine::AssetBundleRequest> load;
    if (engine::AssetBundle* b = self->assetBundle.Get()) {
        if (request->mode == 1)
            load = b->LoadAssetWithSubAssetsAsync(request->assetName, *request->type);
        else if (request->mode == 0)
            load = b->LoadAssetAsync(request->assetName, *request->type);
    }
    // There is no engine request when the engine bundle is gone or the mode is neither 0 nor 1.
    // One frame is still awaited, so the request does not complete within the call that started
    // it.
    if (load)
        co_await load;
    else
        co_await engine::NextFrame{};
    // Lowered ahead of the disposal test, so the count balances on both branches.
    --self->asyncCount;
    // The bundle may have been disposed during the wait. No handles are made then, and the request
    // completes without an asset.
    if (self->isDispose_) {
        engine::Debug::LogError(kDisposed);
    } else if (load) {
        if (engine::Object* main = load->asset())
            request->SetAsset(self->HandleFor(main, request->assetName));
        if (request->mode == 1) {
            AssetArray all;
            for (engine::Object* raw : load->allAssets())
                all.push_back(self->HandleFor(raw, request->assetName));
            request->SetAllAssets(std::move(all));
        }
    }
    // Set last, so whoever sees the request complete also finds its asset and array in place.
    request->SetComplete();
}

} // namespace Tolvik
