#include "engine/AssetBundle.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>

#include "engine/AppPackage.h"
#include "engine/AssetBundleManifest.h"
#include "engine/Audio.h"
#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/File.h"
#include "engine/ObjectJson.h"
#include "engine/Scene.h"
#include "engine/TextAsset.h"
#include "engine/Texture2D.h"
#include "engine/Transform.h"
#include "engine/UnicodeText.h"

namespace engine {

// ---- the running engine's bundles and assets ----

namespace {

struct MadeObject {
    std::unique_ptr<Object> object; // every kind but templates
    std::unique_ptr<Scene> holder;  // a template: a scene of its own, outside the scene manager
    InstanceId source = 0;          // the bundle it came from; 0 once that was unloaded without it
};

struct PendingOp {
    int framesLeft;
    std::function<void()> land;
};

} // namespace

struct BundleStore {
    std::vector<std::unique_ptr<AssetBundle>> bundles;
    std::unordered_map<std::string, AssetBundle*> byInternalName; // the open bundles, by file name
    std::unordered_map<InstanceId, MadeObject> objects;
    std::vector<PendingOp> pending;
    int asyncFrames = 1;
    int sweeps = 0;

    ~BundleStore() {
        objects.clear();
        byInternalName.clear();
        bundles.clear();
    }

    void Pump() {
        std::vector<PendingOp> due;
        for (auto it = pending.begin(); it != pending.end();) {
            if (--it->framesLeft > 0) {
                ++it;
                continue;
            }
            due.push_back(std::move(*it));
            it = pending.erase(it);
        }
        for (PendingOp& op : due)
            Engine::Guard(op.land, "AssetBundle asynchronous operation");
    }

    // Registers an opened bundle unless one of the same internal name is open.
    AssetBundle* Add(BundleFile file, const std::string& path) {
        if (byInternalName.contains(file.Name())) {
            Debug::LogError(
                "The AssetBundle '" + path +
                "' can't be loaded because another AssetBundle with the same files is already loaded.");
            return nullptr;
        }
        std::string name = file.Name();
        bundles.push_back(std::unique_ptr<AssetBundle>(new AssetBundle(std::move(file))));
        byInternalName.emplace(std::move(name), bundles.back().get());
        return bundles.back().get();
    }

    SceneBuilder SceneFor(const std::string& nameOrPath) const;
};

namespace {

std::weak_ptr<BundleStore> g_store;

// The store of the running engine, made with the engine's frame hook on first use. The hook owns it,
// so it goes when the engine goes.
BundleStore& Store() {
    if (auto live = g_store.lock()) return *live;
    Engine& engine = Engine::Current();
    auto store = std::make_shared<BundleStore>();
    engine.AddHook(FramePhase::FrameStart, [store] { store->Pump(); });
    std::weak_ptr<BundleStore> weak = store;
    engine.Scenes().AddSceneSource([weak](const std::string& path) -> SceneBuilder {
        auto s = weak.lock();
        return s ? s->SceneFor(path) : SceneBuilder{};
    });
    g_store = store;
    return *store;
}

BundleStore* Peek() { return g_store.lock().get(); }

std::optional<BundleFile> Open(const std::string& path, uint32_t crc, uint64_t offset) {
    std::vector<uint8_t> bytes;
    if (auto relative = AppPackage::RelativeToDataUrl(path)) {
        auto packaged = AppPackage::Read(*relative);
        if (!packaged) {
            Debug::LogError("Unable to open archive file: " + path);
            return std::nullopt;
        }
        bytes = std::move(*packaged);
    } else {
        std::optional<std::vector<uint8_t>> read;
        try {
            read = File::ReadIfPresent(path);
        } catch (const IOException& e) {
            Debug::LogError("Unable to open archive file: " + path + " (" + e.what() + ")");
            return std::nullopt;
        }
        if (!read) {
            Debug::LogError("Unable to open archive file: " + path);
            return std::nullopt;
        }
        bytes = std::move(*read);
    }
    try {
        return BundleFile::Parse(std::move(bytes), offset, crc);
    } catch (const BundleFormatError& e) {
        Debug::LogError("Failed to read data for the AssetBundle '" + path + "': " + e.what());
        return std::nullopt;
    }
}

std::string SceneName(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    if (name.size() > 6 && name.ends_with(".scene")) name.resize(name.size() - 6);
    return name;
}

const nlohmann::json* JsonMember(const nlohmann::json& doc, const char* key) {
    if (!doc.is_object()) return nullptr;
    auto it = doc.find(key);
    return it == doc.end() ? nullptr : &*it;
}

} // namespace

SceneBuilder BundleStore::SceneFor(const std::string& nameOrPath) const {
    const std::string wanted = UnicodeText::ToLower(nameOrPath);
    for (auto& b : bundles) {
        for (const BundleFile::Entry& e : b->file_.Entries()) {
            const BundleFile::Object& main = e.objects.front();
            if (main.kind != AssetKind::Scene) continue;
            if (UnicodeText::ToLower(e.path) != wanted && SceneName(e.path) != nameOrPath) continue;
            std::span<const uint8_t> payload = b->file_.Payload(main);
            auto doc = std::make_shared<nlohmann::json>(
                nlohmann::json::parse(payload.begin(), payload.end(), nullptr, false));
            const nlohmann::json* roots = JsonMember(*doc, "roots");
            if (!roots || !roots->is_array()) {
                Debug::LogError("The scene '" + e.path + "' of AssetBundle '" + b->GetName() +
                                "' cannot be read: no \"roots\" list");
                return {};
            }
            std::string path = e.path;
            return [doc, path](Scene&) {
                for (const nlohmann::json& root : (*doc)["roots"]) {
                    try {
                        FromJson(root);
                    } catch (const ObjectJsonError& err) {
                        Debug::LogError("An object of the scene '" + path +
                                        "' cannot be built: " + err.what());
                    }
                }
            };
        }
    }
    return {};
}

// ---- requests ----

AssetBundle* AssetBundleCreateRequest::assetBundle() const {
    return Cast<AssetBundle>(ObjectDB::Find(bundle_));
}

void AssetBundleCreateRequest::OnCompleted(std::function<void(AssetBundleCreateRequest&)> fn) {
    if (!fn) return;
    if (done_) {
        fn(*this);
        return;
    }
    completed_.push_back(std::move(fn));
}

void AssetBundleCreateRequest::Land(AssetBundle* bundle) {
    done_ = true;
    bundle_ = bundle ? bundle->GetInstanceID() : 0;
    auto callbacks = std::move(completed_);
    completed_.clear();
    for (auto& fn : callbacks)
        Engine::Guard([&] { fn(*this); }, "AssetBundleCreateRequest.completed");
}

Object* AssetBundleRequest::asset() const { return ObjectDB::Find(asset_); }

std::vector<Object*> AssetBundleRequest::allAssets() const {
    std::vector<Object*> out;
    for (InstanceId id : all_)
        if (Object* o = ObjectDB::Find(id)) out.push_back(o);
    return out;
}

// ---- opening and closing ----

AssetBundle::AssetBundle(BundleFile file) : file_(std::move(file)) { SetName(file_.Name()); }

AssetBundle::~AssetBundle() = default;

AssetBundle* AssetBundle::LoadFromFile(const std::string& path, uint32_t crc, uint64_t offset) {
    BundleStore& s = Store();
    std::optional<BundleFile> file = Open(path, crc, offset);
    return file ? s.Add(std::move(*file), path) : nullptr;
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::string& path,
                                                                         uint32_t crc, uint64_t offset) {
    BundleStore& s = Store();
    auto request = std::make_shared<AssetBundleCreateRequest>();
    s.pending.push_back({s.asyncFrames, [request, path, crc, offset] {
                             AssetBundle* bundle = nullptr;
                             if (std::optional<BundleFile> file = Open(path, crc, offset))
                                 bundle = Store().Add(std::move(*file), path);
                             request->Land(bundle);
                         }});
    return request;
}

std::vector<AssetBundle*> AssetBundle::GetAllLoadedAssetBundles() {
    std::vector<AssetBundle*> out;
    if (BundleStore* s = Peek())
        for (auto& b : s->bundles)
            out.push_back(b.get());
    return out;
}

void AssetBundle::UnloadAllAssetBundles(bool unloadAllObjects) {
    for (AssetBundle* b : GetAllLoadedAssetBundles())
        b->Unload(unloadAllObjects);
}

void AssetBundle::SetAsyncFrames(int frames) { Store().asyncFrames = std::max(1, frames); }

int AssetBundle::AsyncFrames() { return Store().asyncFrames; }

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    BundleStore& s = Store();
    const InstanceId id = GetInstanceID();
    for (auto it = s.objects.begin(); it != s.objects.end();) {
        if (it->second.source != id) {
            ++it;
        } else if (unloadAllLoadedObjects) {
            it = s.objects.erase(it);
        } else {
            it->second.source = 0;
            ++it;
        }
    }
    auto self = std::find_if(s.bundles.begin(), s.bundles.end(), [this](auto& b) { return b.get() == this; });
    if (self == s.bundles.end()) return;
    std::unique_ptr<AssetBundle> owned = std::move(*self);
    s.bundles.erase(self);
    s.byInternalName.erase(file_.Name());
    owned.reset(); // destroys this object: nothing may follow
}

void AssetBundle::SweepUnloadedAssets() {
    BundleStore& s = Store();
    ++s.sweeps;
    std::erase_if(s.objects, [](auto& entry) { return entry.second.source == 0; });
}

int AssetBundle::SweepCount() {
    BundleStore* s = Peek();
    return s ? s->sweeps : 0;
}

// ---- contents ----

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
    std::vector<std::string> out;
    for (const BundleFile::Entry& e : file_.Entries())
        if (e.objects.front().kind != AssetKind::Scene) out.push_back(e.path);
    return out;
}

std::vector<std::string> AssetBundle::GetAllScenePaths() const {
    std::vector<std::string> out;
    for (const BundleFile::Entry& e : file_.Entries())
        if (e.objects.front().kind == AssetKind::Scene) out.push_back(e.path);
    return out;
}

namespace {

// Makes one object of an entry; null (with an error logged) when its payload cannot be read.
MadeObject Decode(const BundleFile& file, const BundleFile::Entry& entry, const BundleFile::Object& o) {
    std::span<const uint8_t> payload = file.Payload(o);
    auto bytes = [&] { return std::vector<uint8_t>(payload.begin(), payload.end()); };
    auto fail = [&](const std::string& what) {
        Debug::LogError("The asset '" + entry.path + "' of AssetBundle '" + file.Name() +
                        "' cannot be read: " + what);
        return MadeObject{};
    };
    MadeObject made;
    switch (o.kind) {
    case AssetKind::Text:
        made.object = std::make_unique<TextAsset>(o.name, bytes());
        break;
    case AssetKind::Texture:
        made.object = std::make_unique<Texture2D>(o.name, bytes());
        break;
    case AssetKind::AudioClip: {
        nlohmann::json doc = nlohmann::json::parse(payload.begin(), payload.end(), nullptr, false);
        const nlohmann::json* length = JsonMember(doc, "length");
        if (!length || !length->is_number() || !(length->get<double>() >= 0))
            return fail("an audio clip needs a \"length\" of 0 or more seconds");
        made.object = std::make_unique<AudioClip>(o.name, length->get<float>());
        break;
    }
    case AssetKind::Manifest: {
        try {
            std::string text(payload.begin(), payload.end());
            made.object = std::make_unique<AssetBundleManifest>(AssetBundleManifest::ParsePayload(text));
        } catch (const std::exception& e) {
            return fail(e.what());
        }
        break;
    }
    case AssetKind::Template: {
        nlohmann::json doc = nlohmann::json::parse(payload.begin(), payload.end(), nullptr, false);
        if (doc.is_discarded()) return fail("a template must be a JSON object tree");
        auto holder = std::make_unique<Scene>("AssetBundle " + file.Name(), entry.path, -1);
        GameObject* shelf = GameObject::Create("Template Holder", holder.get());
        shelf->SetActive(false);
        try {
            FromJson(doc, &shelf->GetTransform());
        } catch (const ObjectJsonError& e) {
            return fail(e.what());
        }
        made.holder = std::move(holder);
        break;
    }
    case AssetKind::Scene:
        break; // served to the scene manager, not an asset object
    }
    return made;
}

Object* ObjectOf(const MadeObject& made) {
    if (made.object) return made.object.get();
    if (!made.holder) return nullptr;
    GameObject* shelf = made.holder->GetRootGameObjects().front();
    return shelf->GetChildren().empty() ? nullptr : shelf->GetChildren().front();
}

} // namespace

std::vector<Object*> AssetBundle::Materialise(const BundleFile::Entry& entry) {
    BundleStore& s = Store();
    std::vector<InstanceId>& ids = made_[UnicodeText::ToLower(entry.path)];
    ids.resize(entry.objects.size(), 0);
    std::vector<Object*> out;
    for (size_t i = 0; i < entry.objects.size(); ++i) {
        Object* o = ids[i] ? ObjectDB::Find(ids[i]) : nullptr;
        if (!o) {
            MadeObject made = Decode(file_, entry, entry.objects[i]);
            o = ObjectOf(made);
            if (o) {
                made.source = GetInstanceID();
                ids[i] = o->GetInstanceID();
                s.objects.emplace(ids[i], std::move(made));
            }
        }
        if (o) out.push_back(o);
    }
    return out;
}

Object* AssetBundle::LoadAsset(std::string_view name, const TypeInfo& type) {
    const BundleFile::Entry* entry = file_.Find(name);
    if (!entry) return nullptr;
    for (Object* o : Materialise(*entry))
        if (o->GetType().IsA(type)) return o;
    return nullptr;
}

std::vector<Object*> AssetBundle::LoadAssetWithSubAssets(std::string_view name, const TypeInfo& type) {
    std::vector<Object*> out;
    const BundleFile::Entry* entry = file_.Find(name);
    if (!entry) return out;
    for (Object* o : Materialise(*entry))
        if (o->GetType().IsA(type)) out.push_back(o);
    return out;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::StartAssetLoad(std::string_view name, const TypeInfo& type,
                                                                bool withSubAssets) {
    BundleStore& s = Store();
    auto request = std::make_shared<AssetBundleRequest>();
    InstanceId self = GetInstanceID();
    s.pending.push_back(
        {s.asyncFrames, [request, self, name = std::string(name), type = &type, withSubAssets] {
             auto* bundle = Cast<AssetBundle>(ObjectDB::Find(self));
             if (bundle && withSubAssets) {
                 for (Object* o : bundle->LoadAssetWithSubAssets(name, *type))
                     request->all_.push_back(o->GetInstanceID());
                 if (!request->all_.empty()) request->asset_ = request->all_.front();
             } else if (bundle) {
                 Object* o = bundle->LoadAsset(name, *type);
                 request->asset_ = o ? o->GetInstanceID() : 0;
             }
             request->done_ = true;
         }});
    return request;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(std::string_view name, const TypeInfo& type) {
    return StartAssetLoad(name, type, false);
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetWithSubAssetsAsync(std::string_view name,
                                                                             const TypeInfo& type) {
    return StartAssetLoad(name, type, true);
}

} // namespace engine
