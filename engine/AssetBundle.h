// Engine bundles: bundle files (engine/BundleFile.h) opened at a byte offset, synchronously or
// asynchronously, and the assets loaded from them.
//
//   engine::AssetBundle* ui = engine::AssetBundle::LoadFromFile(path, 0, offset);
//   auto* title = ui->LoadAsset<engine::TextAsset>("Assets/UI/Title.txt");
//   ui->Unload(false);  // loaded assets stay until engine::Resources::UnloadUnusedAssets()
//
// Rules the framework relies on:
// - At most one bundle of each internal name is open; opening a second one fails with an error.
// - An asynchronous open or asset load lands at the start of a later frame (FrameStart, before any
//   routine step); AsyncFrames() frames after it was started (1 unless a test changes it).
// - Each asset of an open bundle is made once: loading it again gives the same objects.
// - Unload(true) destroys the bundle's loaded assets at once; Unload(false) leaves them to the next
//   Resources::UnloadUnusedAssets(), which destroys every asset whose bundle has been unloaded.
// - A template is a scene object held outside every scene, inactive, so that its components never
//   run; Instantiate clones it into the active scene. Scenes of open bundles load by path or name
//   through SceneManager::LoadScene; they are not loadable as assets.
// Bundles and assets belong to the running Engine and go with it. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/BundleFile.h"
#include "engine/Object.h"
#include "engine/Routine.h"

namespace engine {

class AssetBundle;
struct BundleStore;

// An asynchronous bundle open; an Awaitable for frame routines.
class AssetBundleCreateRequest final : public Awaitable {
public:
    bool isDone() const { return done_; }
    float progress() const { return done_ ? 1.0f : 0.0f; }
    // The opened bundle once done; null when the open failed or the bundle has been unloaded.
    AssetBundle* assetBundle() const;
    bool KeepWaiting() override { return !done_; }
    // Runs `fn` right after the open lands, or at once when it already has.
    void OnCompleted(std::function<void(AssetBundleCreateRequest&)> fn);

private:
    friend class AssetBundle;
    void Land(AssetBundle* bundle);
    bool done_ = false;
    InstanceId bundle_ = 0;
    std::vector<std::function<void(AssetBundleCreateRequest&)>> completed_;
};

// An asynchronous asset load; an Awaitable for frame routines.
class AssetBundleRequest final : public Awaitable {
public:
    bool isDone() const { return done_; }
    float progress() const { return done_ ? 1.0f : 0.0f; }
    // The loaded asset (for a load with sub-assets, the first object); null until done and when
    // nothing matched.
    Object* asset() const;
    // Every object of a load with sub-assets (empty for a plain load); destroyed ones are left out.
    std::vector<Object*> allAssets() const;
    bool KeepWaiting() override { return !done_; }

private:
    friend class AssetBundle;
    bool done_ = false;
    InstanceId asset_ = 0;
    std::vector<InstanceId> all_;
};

class AssetBundle final : public Object {
    ENGINE_OBJECT(AssetBundle, "Engine.AssetBundle", Object)
public:
    // Opens the bundle file at `path` whose bundle data start `offset` bytes in. A nonzero `crc` must
    // equal the bundle's checksum. A path under AppPackage::DataUrl() is read from the app package.
    // Null, with an error logged, when the file is missing, damaged, or a bundle of the same internal
    // name is open.
    static AssetBundle* LoadFromFile(const std::string& path, uint32_t crc = 0, uint64_t offset = 0);
    static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::string& path,
                                                                       uint32_t crc = 0, uint64_t offset = 0);
    // Open bundles, in the order they were opened.
    static std::vector<AssetBundle*> GetAllLoadedAssetBundles();
    static void UnloadAllAssetBundles(bool unloadAllObjects);
    // Frames from the start of an asynchronous operation to its landing (at least 1).
    static void SetAsyncFrames(int frames);
    static int AsyncFrames();

    ~AssetBundle() override;

    // The bundle's internal name is its object name (GetName()).
    bool Contains(std::string_view assetName) const { return file_.Find(assetName) != nullptr; }
    std::vector<std::string> GetAllAssetNames() const;
    std::vector<std::string> GetAllScenePaths() const;

    // The first object of the asset `name` (case ignored over Unicode) that is a `type`: its main object,
    // else a sub-object. Null when there is none.
    Object* LoadAsset(std::string_view name, const TypeInfo& type = Object::StaticType());
    template <class T>
    T* LoadAsset(std::string_view name) {
        return static_cast<T*>(LoadAsset(name, T::StaticType()));
    }
    // Every object of the asset that is a `type`, main object first; empty when none.
    std::vector<Object*> LoadAssetWithSubAssets(std::string_view name,
                                                const TypeInfo& type = Object::StaticType());
    std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string_view name,
                                                       const TypeInfo& type = Object::StaticType());
    std::shared_ptr<AssetBundleRequest>
    LoadAssetWithSubAssetsAsync(std::string_view name, const TypeInfo& type = Object::StaticType());

    // Closes the bundle and destroys this object; with `unloadAllLoadedObjects` its loaded assets are
    // destroyed too.
    void Unload(bool unloadAllLoadedObjects);

private:
    friend struct BundleStore;
    friend class Resources;
    explicit AssetBundle(BundleFile file);
    // The objects of an entry, made on first use; a slot is 0 while not made (or not loadable).
    std::vector<Object*> Materialise(const BundleFile::Entry& entry);
    std::shared_ptr<AssetBundleRequest> StartAssetLoad(std::string_view name, const TypeInfo& type,
                                                       bool withSubAssets);
    // Destroys every asset whose bundle has been unloaded; the count of sweeps goes up by one.
    static void SweepUnloadedAssets();
    static int SweepCount();

    BundleFile file_;
    std::unordered_map<std::string, std::vector<InstanceId>> made_; // lower-cased path -> objects
};

} // namespace engine
