// Scenes: the loaded scenes plus the persistent scene, each owning its root objects in order.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/GameObject.h"

namespace engine {

class Scene {
public:
    Scene(std::string name, std::string path, int buildIndex)
        : name_(std::move(name)), path_(std::move(path)), buildIndex_(buildIndex) {}
    ~Scene();

    const std::string& GetName() const { return name_; }
    const std::string& GetPath() const { return path_; }
    int GetBuildIndex() const { return buildIndex_; }
    std::vector<GameObject*> GetRootGameObjects() const;

private:
    friend class GameObject;
    friend class SceneManager;
    friend class Engine;
    std::string name_;
    std::string path_;
    int buildIndex_;
    std::vector<std::unique_ptr<GameObject>> roots_;
};

// Builds the content of a scene when it is loaded (an entry of the build list, or a scene carried
// in a bundle). The scene passed in is already the active scene.
using SceneBuilder = std::function<void(Scene&)>;

class SceneManager {
public:
    SceneManager();
    ~SceneManager();

    Scene& GetActiveScene() const { return *loaded_.at(active_); }
    Scene& PersistentScene() const { return *persistent_; }
    std::vector<Scene*> LoadedScenes() const;
    int SceneCount() const { return static_cast<int>(loaded_.size()); }

    // Moves a root object (or the root of the given object) into the persistent scene.
    void DontDestroyOnLoad(GameObject* object);

    // Finds one component of `type` (or a subtype) on an object active in the hierarchy, searching
    // the loaded scenes in order and then the persistent scene; null when none.
    Component* FindObjectOfType(const TypeInfo& type) const;
    template <class T>
    T* FindObjectOfType() const {
        return static_cast<T*>(FindObjectOfType(T::StaticType()));
    }
    std::vector<Component*> FindObjectsOfType(const TypeInfo& type) const;

    // The build list: scenes loadable by index.
    void SetBuildList(std::vector<std::pair<std::string, SceneBuilder>> scenes);
    int BuildSceneCount() const { return static_cast<int>(buildList_.size()); }
    // Replaces the loaded scenes with build scene `index` at the next frame boundary.
    void LoadScene(int index);
    // Same, by scene name or path, from the build list or from a registered scene source.
    void LoadScene(const std::string& nameOrPath);
    // Lets a loaded bundle (or anything else) serve scenes by path; a source answers null when it
    // has no such scene.
    using SceneSource = std::function<SceneBuilder(const std::string& path)>;
    int AddSceneSource(SceneSource source);
    void RemoveSceneSource(int id);
    bool HasPendingLoad() const { return pending_ != nullptr; }

private:
    friend class Engine;
    friend class GameObject;
    struct PendingLoad {
        std::string name, path;
        int buildIndex;
        SceneBuilder builder;
    };
    void ApplyPendingLoad(); // called by the engine at the frame boundary
    std::vector<Component*> Collect(const TypeInfo& type, bool firstOnly) const;

    std::vector<std::unique_ptr<Scene>> loaded_;
    size_t active_ = 0;
    std::unique_ptr<Scene> persistent_;
    std::vector<std::pair<std::string, SceneBuilder>> buildList_;
    std::vector<std::pair<int, SceneSource>> sources_;
    int nextSourceId_ = 1;
    std::unique_ptr<PendingLoad> pending_;
};

} // namespace engine
