#include "engine/GameObject.h"

#include <algorithm>

#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/Scene.h"
#include "engine/Transform.h"

namespace engine {

GameObject::GameObject(std::string name, bool withTransform) {
    Object::SetName(std::move(name));
    if (withTransform) Attach(std::make_unique<Transform>(), false);
}

GameObject::~GameObject() {
    // Children and components go with their owner; their handles answer null from here on.
    components_.clear();
    children_.clear();
}

GameObject* GameObject::Create(std::string name, Scene* scene) {
    Scene* target = scene ? scene : &Engine::Current().Scenes().GetActiveScene();
    auto owned = std::unique_ptr<GameObject>(new GameObject(std::move(name), true));
    GameObject* object = owned.get();
    object->AttachTo(nullptr, target, std::move(owned));
    object->UpdateActiveInHierarchy();
    return object;
}

Transform& GameObject::GetTransform() const { return *static_cast<Transform*>(components_.front().get()); }

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    UpdateActiveInHierarchy();
}

void GameObject::UpdateActiveInHierarchy() {
    bool should = activeSelf_ && scene_ != nullptr && (parent_ == nullptr || parent_->activeInHierarchy_);
    if (should == activeInHierarchy_) return;
    if (should)
        Activate();
    else
        Deactivate();
}

void GameObject::Activate() {
    activeInHierarchy_ = true;
    Engine& engine = Engine::Current();
    std::vector<Ref<Component>> snapshot = ComponentRefs();
    for (auto& ref : snapshot) {
        Component* c = ref.Get();
        if (!c || c->gameObject_ != this || c->destroyed_ || !activeInHierarchy_) continue;
        if (!c->awoken_) {
            c->awoken_ = true;
            Engine::Guard([c] { c->Awake(); }, c->GetType().FullName() + ".Awake");
        }
        if (ref.Get() && c->enabled_ && !c->callbacksEnabled_ && activeInHierarchy_ && !c->destroyed_) {
            c->callbacksEnabled_ = true;
            engine.OnComponentEnabled(c);
            Engine::Guard([c] { c->OnEnable(); }, c->GetType().FullName() + ".OnEnable");
        }
    }
    std::vector<Ref<GameObject>> children(childView_.begin(), childView_.end());
    for (auto& child : children)
        if (GameObject* g = child.Get(); g && g->parent_ == this) g->UpdateActiveInHierarchy();
}

std::vector<Ref<Component>> GameObject::ComponentRefs() const {
    std::vector<Ref<Component>> out;
    out.reserve(components_.size());
    for (auto& c : components_)
        out.emplace_back(c.get());
    return out;
}

void GameObject::Deactivate() {
    activeInHierarchy_ = false;
    Engine& engine = Engine::Current();
    std::vector<Ref<Component>> snapshot = ComponentRefs();
    for (auto& ref : snapshot) {
        Component* c = ref.Get();
        if (!c || c->gameObject_ != this) continue;
        engine.StopRoutines(c);
        if (c->callbacksEnabled_ && !activeInHierarchy_) {
            c->callbacksEnabled_ = false;
            engine.OnComponentDisabled(c);
            Engine::Guard([c] { c->OnDisable(); }, c->GetType().FullName() + ".OnDisable");
        }
    }
    std::vector<Ref<GameObject>> children(childView_.begin(), childView_.end());
    for (auto& child : children)
        if (GameObject* g = child.Get(); g && g->parent_ == this) g->UpdateActiveInHierarchy();
}

Component* GameObject::Attach(std::unique_ptr<Component> component, bool runCallbacks) {
    Component* c = component.get();
    c->gameObject_ = this;
    components_.push_back(std::move(component));
    if (!runCallbacks || !activeInHierarchy_) return c;
    Ref<Component> ref(c);
    c->awoken_ = true;
    Engine::Guard([c] { c->Awake(); }, c->GetType().FullName() + ".Awake");
    if (ref.Get() && c->enabled_ && !c->callbacksEnabled_ && activeInHierarchy_ && !c->destroyed_) {
        c->callbacksEnabled_ = true;
        Engine::Current().OnComponentEnabled(c);
        Engine::Guard([c] { c->OnEnable(); }, c->GetType().FullName() + ".OnEnable");
    }
    return c;
}

Component* GameObject::AddComponent(const TypeInfo& type) {
    if (!type.IsComponent() || !type.CanCreate())
        throw std::invalid_argument("cannot add a component of type '" + type.FullName() + "'");
    if (type.IsA(Transform::StaticType())) {
        // An object has exactly one transform; adding a more specific one replaces it.
        Transform& current = GetTransform();
        if (current.GetType().IsA(type)) return &current;
        std::unique_ptr<Component> replacement = type.Create();
        auto* t = static_cast<Transform*>(replacement.get());
        t->localPosition = current.localPosition;
        t->localRotation = current.localRotation;
        t->localScale = current.localScale;
        t->gameObject_ = this;
        t->awoken_ = current.awoken_;
        components_.front() = std::move(replacement);
        return t;
    }
    return Attach(type.Create(), true);
}

Component* GameObject::GetComponent(const TypeInfo& type) const {
    for (auto& c : components_)
        if (!c->destroyed_ && c->GetType().IsA(type)) return c.get();
    return nullptr;
}

std::vector<Component*> GameObject::GetComponents() const {
    std::vector<Component*> out;
    for (auto& c : components_)
        if (!c->destroyed_) out.push_back(c.get());
    return out;
}

std::vector<Component*> GameObject::GetComponents(const TypeInfo& type) const {
    std::vector<Component*> out;
    for (auto& c : components_)
        if (!c->destroyed_ && c->GetType().IsA(type)) out.push_back(c.get());
    return out;
}

GameObject* GameObject::Find(const std::string& path) const {
    const GameObject* at = this;
    size_t start = 0;
    while (at && start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        const GameObject* next = nullptr;
        for (GameObject* child : at->childView_)
            if (child->GetName() == part) {
                next = child;
                break;
            }
        at = next;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return const_cast<GameObject*>(at == this ? nullptr : at);
}

std::unique_ptr<GameObject> GameObject::DetachFromOwner() {
    std::unique_ptr<GameObject> self;
    auto take = [&](std::vector<std::unique_ptr<GameObject>>& list) {
        auto it = std::find_if(list.begin(), list.end(), [this](auto& p) { return p.get() == this; });
        if (it == list.end()) return;
        self = std::move(*it);
        list.erase(it);
    };
    if (parent_) {
        take(parent_->children_);
        std::erase(parent_->childView_, this);
    } else if (scene_) {
        take(scene_->roots_);
    }
    parent_ = nullptr;
    return self;
}

void GameObject::AttachTo(GameObject* parent, Scene* scene, std::unique_ptr<GameObject> self) {
    parent_ = parent;
    if (parent) {
        parent->children_.push_back(std::move(self));
        parent->childView_.push_back(this);
        SetSceneRecursive(parent->scene_);
    } else {
        scene->roots_.push_back(std::move(self));
        SetSceneRecursive(scene);
    }
}

void GameObject::SetSceneRecursive(Scene* scene) {
    scene_ = scene;
    for (GameObject* child : childView_)
        child->SetSceneRecursive(scene);
}

void GameObject::SetParent(GameObject* parent) {
    if (parent == parent_) return;
    for (GameObject* p = parent; p; p = p->parent_)
        if (p == this) throw std::invalid_argument("cannot parent an object under itself or its descendant");
    Scene* scene = scene_ ? scene_ : &Engine::Current().Scenes().GetActiveScene();
    std::unique_ptr<GameObject> self = DetachFromOwner();
    if (!self) throw std::logic_error("object '" + GetName() + "' has no owner");
    AttachTo(parent, scene, std::move(self));
    UpdateActiveInHierarchy();
}

} // namespace engine
