#include "resources/AssetBundleManager.h"

#include "core/TolvikManager.h"
#include "engine/AssetBundle.h"
#include "engine/Debug.h"
#include "engine/Directory.h"
#include "engine/File.h"
#include "engine/Resources.h"
#include "engine/UnicodeText.h"
#include "resources/AssetBundleAssetLoadRequest.h"
#include "resources/AssetBundleFileList.h"
#include "resources/AssetBundleLoaderLoadRequest.h"
#include "resources/BundleOffset.h"
#include "resources/ResourceUtils.h"

namespace Tolvik {

namespace {

void LogBundleNotFound(const std::string& name) {
    engine::Debug::LogError("CANNOT find AssetBundle: " + name);
}

void LogLoadingAsync(const std::string& name) {
    engine::Debug::LogError("AssetBundleLoader '" + name + "' is loading aync, CANNOT load sync!");
}

std::shared_ptr<AssetLoadRequest> CompleteRequest() {
    return std::make_shared<AssetBundleAssetLoadRequest>();
}

} // namespace

// ---- the content index ----

void AssetBundleManager::Awake() {
    ReadContentIndex();
    initHotUpdatePath();
}

void AssetBundleManager::ReadContentIndex() {
    const std::string manifestPath =
        ResourceUtils::FullPathForAssetBundleApi(FilePath(ResourceUtils::AssetBundleFolder));
    if (manifestPath.empty()) throw std::runtime_error("CANNOT locate the AssetBundleManifest file!");
    engine::AssetBundle* manifestBundle = engine::AssetBundle::LoadFromFile(manifestPath, 0, 0);
    if (!manifestBundle) throw std::runtime_error("The manifest bundle cannot be opened: " + manifestPath);
    auto* loaded = manifestBundle->LoadAsset<engine::AssetBundleManifest>(engine::kManifestAssetName);
    if (!loaded) {
        manifestBundle->Unload(true);
        throw std::runtime_error("The manifest bundle holds no AssetBundleManifest: " + manifestPath);
    }
    // The manager keeps a manifest of its own, so that no sweep of unused assets can take it away,
    // and the loaded one goes with its bundle: left to a sweep, each reading of the index (every
    // boot after an engine reset, every ResetAssetBundle) would keep one more until some load
    // happened to sweep.
    manifest = std::make_unique<engine::AssetBundleManifest>(loaded->Bundles());
    manifestBundle->Unload(true);

    assets.clear();
    bundles.clear();
    std::optional<std::vector<uint8_t>> bytes =
        ResourceUtils::LoadBytes(FilePath(ResourceUtils::AssetBundleFileList));
    if (!bytes)
        throw std::runtime_error("The asset list cannot be read: " +
                                 FilePath(ResourceUtils::AssetBundleFileList));
    std::string text(bytes->begin(), bytes->end());
    AssetBundleFileList::FromJson(text).Index(assets, bundles);
}

void AssetBundleManager::initHotUpdatePath() {
    // Without a writable data folder there is no hot-update folder to make.
    if (engine::Application::persistentDataPath().empty()) return;
    const std::string path = ResourceUtils::HotUpdatePath();
    if (!engine::Directory::Exists(path)) engine::Directory::CreateDirectory(path);
}

// ---- queries ----

std::optional<std::string> AssetBundleManager::AssetBundleName(const std::string& path) {
    auto it = assets.find(engine::UnicodeText::ToLower(path));
    if (it == assets.end()) return std::nullopt;
    return it->second;
}

bool AssetBundleManager::AssetExists(const std::string& path) { return AssetBundleName(path).has_value(); }

std::optional<std::string> AssetBundleManager::BundleForLoad(const std::string& path) {
    std::optional<std::string> name = AssetBundleName(path);
    if (!name)
        engine::Debug::LogError("CANNOT locate " + engine::UnicodeText::ToLower(path) + " in assetlist!");
    return name;
}

std::vector<std::string> AssetBundleManager::DirectDependencies(const std::string& bundleName) const {
    return manifest ? manifest->GetDirectDependencies(bundleName) : std::vector<std::string>{};
}

// ---- synchronous asset loads ----

std::shared_ptr<Asset> AssetBundleManager::LoadAsset(const std::string& path) {
    return LoadAsset(path, engine::Object::StaticType());
}

std::shared_ptr<Asset> AssetBundleManager::LoadAsset(const std::string& path, const engine::TypeInfo& type) {
    std::optional<std::string> name = BundleForLoad(path);
    if (!name) return nullptr;
    std::shared_ptr<AssetBundleBundle> bundle = LoadBundleHandle(*name, false);
    return bundle ? bundle->LoadAsset(path, type) : nullptr;
}

std::optional<AssetArray> AssetBundleManager::LoadAssetWithSubAssets(const std::string& path) {
    return LoadAssetWithSubAssets(path, engine::Object::StaticType());
}

std::optional<AssetArray> AssetBundleManager::LoadAssetWithSubAssets(const std::string& path,
                                                                     const engine::TypeInfo& type) {
    std::optional<std::string> name = BundleForLoad(path);
    if (!name) return std::nullopt;
    std::shared_ptr<AssetBundleBundle> bundle = LoadBundleHandle(*name, false);
    if (!bundle) return std::nullopt;
    return bundle->LoadAssetWithSubAssets(path, type);
}

// ---- asynchronous asset loads ----

std::shared_ptr<AssetLoadRequest> AssetBundleManager::LoadAssetAsync(const std::string& path) {
    return LoadAssetAsyncImpl(path, engine::Object::StaticType(), 0);
}

std::shared_ptr<AssetLoadRequest> AssetBundleManager::LoadAssetAsync(const std::string& path,
                                                                     const engine::TypeInfo& type) {
    return LoadAssetAsyncImpl(path, type, 0);
}

std::shared_ptr<AssetLoadRequest> AssetBundleManager::LoadAssetWithSubAssetsAsync(const std::string& path) {
    return LoadAssetAsyncImpl(path, engine::Object::StaticType(), 1);
}

std::shared_ptr<AssetLoadRequest>
AssetBundleManager::LoadAssetWithSubAssetsAsync(const std::string& path, const engine::TypeInfo& type) {
    return LoadAssetAsyncImpl(path, type, 1);
}

std::shared_ptr<AssetLoadRequest>
AssetBundleManager::LoadAssetAsyncImpl(const std::string& path, const engine::TypeInfo& type, int mode) {
    std::optional<std::string> name = BundleForLoad(path);
    if (!name) return CompleteRequest();
    auto it = loaders.find(*name);
    if (it != loaders.end() && it->second->IsComplete()) {
        if (!it->second->bundle) return CompleteRequest();
        return AssetBundleAssetLoadRequest::Start(it->second->bundle, path, type, mode);
    }
    if (it == loaders.end() && IsLoadAssetAsyncButBundleSync) {
        std::shared_ptr<AssetBundleBundle> bundle = LoadBundleHandle(*name, false);
        if (!bundle) return CompleteRequest();
        return AssetBundleAssetLoadRequest::Start(bundle, path, type, mode);
    }
    auto request = std::static_pointer_cast<AssetBundleLoaderLoadRequest>(LoadBundleAsync(*name, false));
    PendingBundleUses::Claim claim = request->loader ? pendingUses.Take(*name) : nullptr;
    return AssetBundleAssetLoadRequest::After(std::move(request), path, type, mode, std::move(claim));
}

// ---- bundle loads ----

std::optional<std::vector<std::shared_ptr<AssetBundleLoader>>>
AssetBundleManager::LoadDependencies(const std::string& name, DependencyLoad load) {
    if (descending_.size() >= kMaxDependencyDepth && !descending_.contains(name)) {
        engine::Debug::LogError("AssetBundle '" + name + "' lies more than " +
                                std::to_string(kMaxDependencyDepth) +
                                " levels of dependencies deep in the manifest; it cannot be loaded");
        return std::nullopt;
    }
    if (!descending_.insert(name).second) {
        engine::Debug::LogError(
            "AssetBundle '" + name +
            "' depends on itself through its dependencies in the manifest; it cannot be loaded");
        return std::nullopt;
    }
    // Leaves the descent however it ends: a throw on the way down must not leave the name behind,
    // or every later load of it would report a cycle.
    struct Leave {
        std::unordered_set<std::string>& descending;
        const std::string& name;
        ~Leave() { descending.erase(name); }
    } leave{descending_, name};
    std::vector<std::shared_ptr<AssetBundleLoader>> out;
    for (const std::string& d : DirectDependencies(name))
        out.push_back((this->*load)(d, false));
    return out;
}

void AssetBundleManager::Register(const std::shared_ptr<AssetBundleLoader>& loader) {
    loaders.emplace(loader->bundleName, loader);
    for (const std::shared_ptr<AssetBundleLoader>& dep : loader->abLoaderDepList)
        if (dep) loader->dependencyClaims.push_back(pendingUses.Take(dep->bundleName));
}

std::optional<std::string> AssetBundleManager::BundleUsing(const engine::AssetBundle& engineBundle) const {
    for (const auto& [name, loader] : loaders) {
        if (loader->assetBundleCache.Get() == &engineBundle) return name;
        if (loader->bundle && loader->bundle->AssetBundle() == &engineBundle) return name;
    }
    return std::nullopt;
}

std::shared_ptr<AssetBundleLoader>
AssetBundleManager::MakeLoader(const std::string& name, bool hold,
                               std::vector<std::shared_ptr<AssetBundleLoader>> deps) {
    auto loader = std::make_shared<AssetBundleLoader>();
    loader->bundleName = name;
    loader->bundleFullPath = ResourceUtils::FullPathForAssetBundleApi(FilePath(name));
    loader->hold = hold;
    loader->waitDepCount = static_cast<int>(deps.size());
    loader->abLoaderDepList = std::move(deps);
    loader->bundleUsing = [self = engine::Ref<AssetBundleManager>(this)](const engine::AssetBundle& b) {
        const AssetBundleManager* manager = self.Get();
        return manager ? manager->BundleUsing(b) : std::nullopt;
    };
    return loader;
}

std::shared_ptr<AssetBundleBundle> AssetBundleManager::LoadBundleHandle(const std::string& name, bool hold) {
    if (auto it = loaders.find(name); it != loaders.end()) {
        AssetBundleLoader& loader = *it->second;
        if (loader.state == AssetBundleLoader::State::Loading) LogLoadingAsync(name);
        if (loader.bundle && hold) SetBundleHold(loader.bundle, true);
        return loader.bundle;
    }
    if (!bundles.contains(name)) {
        LogBundleNotFound(name);
        return nullptr;
    }
    std::shared_ptr<AssetBundleLoader> loader = LoadWithDependencies(name, hold);
    return loader ? loader->bundle : nullptr;
}

std::shared_ptr<Tolvik::Bundle> AssetBundleManager::LoadBundle(const std::string& bundleName, bool hold) {
    return LoadBundleHandle(bundleName, hold);
}

std::shared_ptr<AssetBundleLoader> AssetBundleManager::LoadWithDependencies(const std::string& name,
                                                                            bool hold) {
    if (auto it = loaders.find(name); it != loaders.end()) return it->second;
    std::optional<std::vector<std::shared_ptr<AssetBundleLoader>>> depLoaders =
        LoadDependencies(name, &AssetBundleManager::LoadWithDependencies);
    if (!depLoaders) return nullptr;
    const std::vector<std::string> deps = DirectDependencies(name);

    std::shared_ptr<AssetBundleLoader> loader = MakeLoader(name, hold, std::move(*depLoaders));
    bool failed = false;
    for (const std::string& d : deps) {
        auto it = loaders.find(d);
        if (it == loaders.end()) {
            failed = true;
        } else if (!it->second->IsComplete()) {
            LogLoadingAsync(d);
            failed = true;
        } else {
            --loader->waitDepCount;
            if (it->second->state == AssetBundleLoader::State::Error) loader->depError = true;
            loader->CheckComplete();
        }
    }
    if (failed) return nullptr;
    Register(loader);
    loader->Load();
    return loader;
}

std::shared_ptr<LoaderLoadRequest> AssetBundleManager::LoadBundleAsync(const std::string& bundleName,
                                                                       bool hold) {
    std::shared_ptr<AssetBundleLoader> loader;
    if (auto it = loaders.find(bundleName); it != loaders.end()) {
        loader = it->second;
        if (hold) {
            if (!loader->IsComplete())
                loader->hold = true;
            else if (loader->bundle)
                SetBundleHold(loader->bundle, true);
        }
    } else if (bundles.contains(bundleName)) {
        loader = LoadAsyncWithDependencies(bundleName, hold);
    } else {
        LogBundleNotFound(bundleName);
    }
    return std::make_shared<AssetBundleLoaderLoadRequest>(std::move(loader));
}

std::shared_ptr<AssetBundleLoader> AssetBundleManager::LoadAsyncWithDependencies(const std::string& name,
                                                                                 bool hold) {
    if (auto it = loaders.find(name); it != loaders.end()) return it->second;
    std::optional<std::vector<std::shared_ptr<AssetBundleLoader>>> depLoaders =
        LoadDependencies(name, &AssetBundleManager::LoadAsyncWithDependencies);
    if (!depLoaders) return nullptr;

    std::shared_ptr<AssetBundleLoader> loader = MakeLoader(name, hold, std::move(*depLoaders));
    std::weak_ptr<AssetBundleLoader> weak = loader;
    for (const std::shared_ptr<AssetBundleLoader>& dep : loader->abLoaderDepList) {
        if (!dep) { // the dependency closes a cycle: it counts as failed
            --loader->waitDepCount;
            loader->depError = true;
            loader->CheckComplete();
        } else if (!dep->IsComplete()) {
            dep->AddOnComplete([weak](bool isError) {
                if (auto l = weak.lock()) l->DepComplete(isError);
            });
        } else {
            --loader->waitDepCount;
            if (dep->state == AssetBundleLoader::State::Error) loader->depError = true;
            loader->CheckComplete();
        }
    }
    Register(loader);
    StartRoutine(loader->LoadAsync());
    return loader;
}

std::unordered_set<std::shared_ptr<AssetBundleBundle>>
AssetBundleManager::CollectDepAssetBundleBundles(const std::string& bundleName) {
    std::unordered_set<std::shared_ptr<AssetBundleBundle>> out;
    for (const std::string& d : DirectDependencies(bundleName)) {
        auto it = loaders.find(d);
        if (it != loaders.end() && it->second->bundle) out.insert(it->second->bundle);
    }
    return out;
}

void AssetBundleManager::SetBundleHold(const std::shared_ptr<Tolvik::Bundle>& bundle, bool hold) {
    const std::string name = bundle->BundleName();
    // Holds are kept by name: a handle whose bundle was disposed would hold, or release, the bundle
    // that has its name now. Only the loaded handle of the name may change its hold.
    auto it = loaders.find(name);
    if (it == loaders.end() || it->second->bundle != bundle) {
        engine::Debug::LogError("SetBundleHold: the bundle '" + name +
                                "' is not the loaded bundle of that name (disposed or unloaded?)");
        return;
    }
    if (hold) {
        if (holdBundleNames.contains(name)) return;
        bundle->Hold(this);
        holdBundleNames.insert(name);
        return;
    }
    if (!holdBundleNames.contains(name)) return;
    bundle->Return(this);
    holdBundleNames.erase(name);
}

// ---- unloading ----

void AssetBundleManager::UnloadUnusedBundles(bool unloadAllLoadedObjects) {
    bool unloaded = false;
    for (;;) {
        std::vector<std::string> unused;
        for (auto& [name, loader] : loaders) {
            // A bundle that a loading dependent or a waiting asset request will still take stays.
            if (loader->bundle && !pendingUses.IsClaimed(name) && loader->bundle->IsUnused())
                unused.push_back(name);
        }
        if (unused.empty()) break;
        for (const std::string& name : unused) {
            auto it = loaders.find(name);
            it->second->bundle->Dispose(unloadAllLoadedObjects);
            loaders.erase(it);
            unloaded = true;
        }
    }
    if (unloaded && !unloadAllLoadedObjects) engine::Resources::UnloadUnusedAssets();
}

bool AssetBundleManager::CanDispose() {
    for (auto& [name, loader] : loaders) {
        if (loader->state == AssetBundleLoader::State::Loading) return false;
        if (loader->bundle && loader->bundle->asyncCount > 0) return false;
    }
    return true;
}

void AssetBundleManager::UnloadEverything() {
    StopAllRoutines();
    std::vector<std::string> cutLoaders, cutBundles;
    for (auto& [name, loader] : loaders) {
        if (loader->state == AssetBundleLoader::State::Loading) cutLoaders.push_back(name);
        if (loader->bundle) {
            if (loader->bundle->asyncCount > 0) cutBundles.push_back(loader->bundle->BundleName());
            loader->bundle->Dispose(true);
        }
        // An engine bundle opened for a loader that still waited for its dependencies.
        loader->ReleaseCache();
    }
    loaders.clear();
    pendingUses.Forget();
    // A bundle held before is held again when it is loaded again.
    holdBundleNames.clear();
    for (const std::string& name : cutLoaders)
        engine::Debug::LogWarning("AssetBundleLoader '" + name + "' is destroyed, but in loading!");
    for (const std::string& name : cutBundles)
        engine::Debug::LogWarning("AssetBundleBundle '" + name + "' is destroyed, but in loading!");
}

void AssetBundleManager::Dispose() { UnloadEverything(); }

void AssetBundleManager::ResetAssetBundle() {
    UnloadEverything();
    manifest.reset();
    assets.clear();
    bundles.clear();
    ReadContentIndex();
}

// ---- small operations ----

std::string AssetBundleManager::FilePath(const std::string& path) {
    return std::string(ResourceUtils::AssetBundleFolder) + "/" + path;
}

std::string AssetBundleManager::LoadString(const std::string& fullPath) {
    // The file system would read a path holding a NUL byte only up to it: another file.
    if (fullPath.find('\0') == std::string::npos && engine::File::Exists(fullPath))
        return engine::File::ReadAllText(fullPath);
    TolvikManager::Instance()->Debug("没有读取到文件:" + fullPath);
    return "";
}

std::string AssetBundleManager::GetAssetBundleHash(const std::string& bundleName) const {
    return manifest ? manifest->GetAssetBundleHash(bundleName).ToString() : engine::Hash128{}.ToString();
}

int AssetBundleManager::GetStringAsciiCount(const std::string& s) {
    // Sums in unsigned arithmetic, so a very long text wraps like a 32-bit int instead of
    // overflowing.
    uint32_t sum = 0;
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            sum += c;
            ++i;
            continue;
        }
        // One "?" per character: skip the continuation bytes of a UTF-8 sequence.
        int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        size_t next = i + 1;
        while (next < s.size() && next < i + length && (static_cast<unsigned char>(s[next]) & 0xC0) == 0x80)
            ++next;
        sum += '?';
        i = next;
    }
    return static_cast<int>(sum);
}

int AssetBundleManager::GetAssetBundleOffset(const std::string& bundleName) {
    if (!TolvikManager::Instance()->isEncrypAssetBundle) return 0;
    return static_cast<int>(BundleOffset::ForName(bundleName));
}

} // namespace Tolvik
