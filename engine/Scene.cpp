#include "engine/Scene.h"

#include "engine/Component.h"
#include "engine/Debug.h"
#include "engine/Engine.h"

namespace engine {

Scene::~Scene() = default;

std::vector<GameObject*> Scene::GetRootGameObjects() const {
    std::vector<GameObject*> out;
    for (auto& r : roots_)
        out.push_back(r.get());
    return out;
}

SceneManager::SceneManager() : persistent_(std::make_unique<Scene>("DontDestroyOnLoad", "", -1)) {
    loaded_.push_back(std::make_unique<Scene>("Untitled", "", -1));
}

SceneManager::~SceneManager() = default;

std::vector<Scene*> SceneManager::LoadedScenes() const {
    std::vector<Scene*> out;
    for (auto& s : loaded_)
        out.push_back(s.get());
    return out;
}

void SceneManager::DontDestroyOnLoad(GameObject* object) {
    if (!object) return;
    while (object->GetParent())
        object = object->GetParent();
    if (object->scene_ == persistent_.get()) return;
    std::unique_ptr<GameObject> self = object->DetachFromOwner();
    if (!self) return;
    object->AttachTo(nullptr, persistent_.get(), std::move(self));
}

namespace {
void CollectFrom(const GameObject& g, const TypeInfo& type, bool firstOnly, std::vector<Component*>& out) {
    if (!g.ActiveInHierarchy()) return;
    for (Component* c : g.GetComponents(type)) {
        out.push_back(c);
        if (firstOnly) return;
    }
    for (GameObject* child : g.GetChildren()) {
        CollectFrom(*child, type, firstOnly, out);
        if (firstOnly && !out.empty()) return;
    }
}
} // namespace

std::vector<Component*> SceneManager::Collect(const TypeInfo& type, bool firstOnly) const {
    std::vector<Component*> out;
    auto scan = [&](const Scene& s) {
        for (auto& root : s.roots_) {
            CollectFrom(*root, type, firstOnly, out);
            if (firstOnly && !out.empty()) return;
        }
    };
    for (auto& s : loaded_) {
        scan(*s);
        if (firstOnly && !out.empty()) return out;
    }
    scan(*persistent_);
    return out;
}

Component* SceneManager::FindObjectOfType(const TypeInfo& type) const {
    auto found = Collect(type, true);
    return found.empty() ? nullptr : found.front();
}

std::vector<Component*> SceneManager::FindObjectsOfType(const TypeInfo& type) const {
    return Collect(type, false);
}

void SceneManager::SetBuildList(std::vector<std::pair<std::string, SceneBuilder>> scenes) {
    buildList_ = std::move(scenes);
}

void SceneManager::LoadScene(int index) {
    if (index < 0 || index >= static_cast<int>(buildList_.size())) {
        Debug::LogError("Scene with build index " + std::to_string(index) +
                        " couldn't be loaded because it has not been added to the build list.");
        return;
    }
    const auto& [path, builder] = buildList_[index];
    std::string name = path.substr(path.find_last_of('/') + 1);
    if (name.size() > 6 && name.ends_with(".scene")) name.resize(name.size() - 6);
    pending_ = std::make_unique<PendingLoad>(PendingLoad{name, path, index, builder});
}

void SceneManager::LoadScene(const std::string& nameOrPath) {
    for (int i = 0; i < static_cast<int>(buildList_.size()); ++i) {
        const std::string& path = buildList_[i].first;
        std::string name = path.substr(path.find_last_of('/') + 1);
        if (name.ends_with(".scene")) name.resize(name.size() - 6);
        if (path == nameOrPath || name == nameOrPath) return LoadScene(i);
    }
    for (auto& [id, source] : sources_) {
        if (SceneBuilder builder = source(nameOrPath)) {
            std::string name = nameOrPath.substr(nameOrPath.find_last_of('/') + 1);
            if (name.ends_with(".scene")) name.resize(name.size() - 6);
            pending_ = std::make_unique<PendingLoad>(PendingLoad{name, nameOrPath, -1, std::move(builder)});
            return;
        }
    }
    Debug::LogError("Scene '" + nameOrPath +
                    "' couldn't be loaded because it has not been added to the build settings or the "
                    "AssetBundle has not been loaded.");
}

int SceneManager::AddSceneSource(SceneSource source) {
    int id = nextSourceId_++;
    sources_.emplace_back(id, std::move(source));
    return id;
}

void SceneManager::RemoveSceneSource(int id) {
    std::erase_if(sources_, [id](auto& p) { return p.first == id; });
}

void SceneManager::ApplyPendingLoad() {
    if (!pending_) return;
    std::unique_ptr<PendingLoad> load = std::move(pending_);
    Engine& engine = Engine::Current();
    // The old scenes' objects get their disable and destroy callbacks before the new scene exists,
    // and so do the objects those callbacks create (they land in the old active scene).
    bool cleared = engine.DestroySceneObjects(LoadedScenes());
    auto next = std::make_unique<Scene>(load->name, load->path, load->buildIndex);
    if (!cleared) {
        size_t left = 0;
        for (auto& scene : loaded_)
            left += scene->roots_.size();
        // Callbacks kept making objects: the last ones move to the new scene and are destroyed at
        // the end of the next frame, so none is freed without its callbacks.
        Debug::LogError(
            "Objects kept being created by destroy callbacks while the old scenes were closed; the " +
            std::to_string(left) + " made last are destroyed at the end of the next frame.");
        for (auto& scene : loaded_)
            for (GameObject* root : scene->GetRootGameObjects()) {
                root->AttachTo(nullptr, next.get(), root->DetachFromOwner());
                Object::Destroy(root);
            }
    }
    loaded_.clear();
    loaded_.push_back(std::move(next));
    active_ = 0;
    if (load->builder)
        Engine::Guard([&] { load->builder(*loaded_.front()); }, "SceneManager.LoadScene(" + load->path + ")");
}

} // namespace engine
