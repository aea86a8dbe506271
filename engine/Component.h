// Base of everything attached to a scene object.
//
// Life cycle, in the order the engine runs it:
//   Awake      once, when the component is added to an object active in the hierarchy, or at the
//              object's first activation (the creation callback);
//   OnEnable   each time it becomes enabled and active;
//   Start      once, at the start of the first frame after it became enabled and active, before
//              its first Update (the first-frame callback);
//   FixedUpdate / Update / LateUpdate / OnGUI   each frame while enabled and active;
//   OnDisable  when it stops being enabled and active (deactivation runs it at once);
//   OnDestroy  when it is destroyed (deferred to the end of the frame), after OnDisable.
// Frame routines started on a component die with it and when its object is deactivated.
#pragma once

#include <functional>

#include "engine/Object.h"
#include "engine/Routine.h"

namespace engine {

class GameObject;
class Transform;

class Component : public Object {
    ENGINE_OBJECT(Component, "Engine.Component", Object)
public:
    Component() = default;
    ~Component() override;

    GameObject& GetGameObject() const { return *gameObject_; }
    Transform& GetTransform() const;
    void SetName(std::string name) override;

    // Enabled flag of the component itself; it runs only while enabled and its object is active.
    bool IsEnabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool IsActiveAndEnabled() const { return callbacksEnabled_; }

    template <class T>
    T* GetComponent() const;

    // Frame routines: the first step runs inside this call.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(RoutineHandle handle);
    void StopAllRoutines();

    // Runs `action` after `delaySeconds` of game time, unless this component is gone by then.
    void Invoke(std::function<void()> action, float delaySeconds);

    // Engine callbacks; override the ones a component needs.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnGUI() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

private:
    friend class GameObject;
    friend class Engine;
    GameObject* gameObject_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool callbacksEnabled_ = false; // OnEnable ran and OnDisable has not
    bool queuedForStart_ = false;
    bool destroyed_ = false; // OnDestroy ran (or is running)
    int stageSlot_[4] = {-1, -1, -1, -1};
};

} // namespace engine

#include "engine/GameObject.h"

template <class T>
T* engine::Component::GetComponent() const {
    return gameObject_->GetComponent<T>();
}
