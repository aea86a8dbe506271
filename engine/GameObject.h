// A scene object: name, tag, own active flag and active-in-hierarchy, parent and children in
// order, and components in order (the first is always its Transform).
//
// Objects are owned by the engine: a root by its scene, a child by its parent. Create them with
// GameObject::Create and hold them through Ref<GameObject>.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Object.h"

namespace engine {

class Component;
class Scene;
class Transform;

class GameObject final : public Object {
    ENGINE_OBJECT(GameObject, "Engine.GameObject", Object)
public:
    static constexpr const char* kDefaultName = "New Game Object";

    // Creates an active root object in the active scene (or in `scene`).
    static GameObject* Create(std::string name = kDefaultName, Scene* scene = nullptr);
    ~GameObject() override;

    Transform& GetTransform() const;
    Scene* GetScene() const { return scene_; }
    const std::string& GetTag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(const std::string& tag) const { return tag_ == tag; }

    bool ActiveSelf() const { return activeSelf_; }
    bool ActiveInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);

    GameObject* GetParent() const { return parent_; }
    const std::vector<GameObject*>& GetChildren() const { return childView_; }
    // Moves this object under `parent` (null: to the root of its scene), at the end of its children.
    void SetParent(GameObject* parent);

    // Components in order. AddComponent runs Awake and OnEnable before it returns when this object
    // is active in the hierarchy.
    Component* AddComponent(const TypeInfo& type);
    template <class T>
    T* AddComponent() {
        return static_cast<T*>(AddComponent(T::StaticType()));
    }
    Component* GetComponent(const TypeInfo& type) const;
    template <class T>
    T* GetComponent() const {
        return static_cast<T*>(GetComponent(T::StaticType()));
    }
    template <class T>
    T* GetComponentInChildren() const;
    std::vector<Component*> GetComponents() const;
    std::vector<Component*> GetComponents(const TypeInfo& type) const;
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (Component* c : GetComponents(T::StaticType()))
            out.push_back(static_cast<T*>(c));
        return out;
    }

    // Finds a child by name, or a descendant by a "a/b/c" path.
    GameObject* Find(const std::string& path) const;

private:
    friend class Engine;
    friend class Component;
    friend class Scene;
    friend class SceneManager;
    friend class ObjectBuilder;
    GameObject(std::string name, bool withTransform);

    std::vector<Ref<Component>> ComponentRefs() const;
    void UpdateActiveInHierarchy(); // activation / deactivation walk below
    void Activate();
    void Deactivate();
    Component* Attach(std::unique_ptr<Component> component, bool runCallbacks);
    std::unique_ptr<GameObject> DetachFromOwner();
    void AttachTo(GameObject* parent, Scene* scene, std::unique_ptr<GameObject> self);
    void SetSceneRecursive(Scene* scene);

    std::string tag_ = "Untagged";
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    GameObject* parent_ = nullptr;
    Scene* scene_ = nullptr;
    std::vector<std::unique_ptr<GameObject>> children_;
    std::vector<GameObject*> childView_;
    std::vector<std::unique_ptr<Component>> components_;
};

template <class T>
T* GameObject::GetComponentInChildren() const {
    if (T* c = GetComponent<T>()) return c;
    for (GameObject* child : childView_)
        if (T* c = child->GetComponentInChildren<T>()) return c;
    return nullptr;
}

} // namespace engine
