// The UI event system: hands pointer events to the handlers of scene objects.
//
//   engine::EventSystem events;
//   events.Press(button, {10, 20});     // down to the nearest object with a down handler
//   events.Move({14, 20});             // a drag to the nearest object with a drag handler
//   events.Release(button, {14, 20});  // up to the pressed object; a click when released over it
//
// There is no ray cast: callers name the object under the pointer. An event goes to the nearest
// object, the target itself or an ancestor, that has an active and enabled component implementing
// the handler, and then to every such component of that object, in component order. A handler
// that throws is written to the engine log at exception level and the others still run. One
// pointer at a time. Main thread only.
#pragma once

#include "engine/GameObject.h"
#include "engine/Object.h"
#include "engine/PointerEvents.h"

namespace engine {

// Receives every pointer move while the pointer that pressed on its object is held.
class IDragHandler {
public:
    virtual ~IDragHandler() = default;
    virtual void OnDrag(PointerEventData& eventData) = 0;
};

class EventSystem {
public:
    // The nearest object, from `target` up its parents, with a handler of kind H (one of the four
    // pointer handler interfaces); null when none.
    template <class H>
    static GameObject* GetEventHandler(GameObject* target);
    // Calls the H handlers of `target` itself; returns whether there was one.
    static bool ExecutePointerDown(GameObject* target, PointerEventData& eventData);
    static bool ExecutePointerUp(GameObject* target, PointerEventData& eventData);
    static bool ExecutePointerClick(GameObject* target, PointerEventData& eventData);
    static bool ExecuteDrag(GameObject* target, PointerEventData& eventData);

    // A press on `target` at `position`.
    void Press(GameObject* target, Vector2 position, PointerButton button = PointerButton::Left);
    // A pointer move while pressed: a drag.
    void Move(Vector2 position);
    // The release, over `over` (the object under the pointer now, may be null).
    void Release(GameObject* over, Vector2 position);
    bool IsPressed() const { return pressed_; }

private:
    template <class H, class F>
    static bool Execute(GameObject* target, F&& call);

    bool pressed_ = false;
    PointerEventData data_;
    Ref<GameObject> pressTarget_; // receives the up (and the click)
    Ref<GameObject> dragTarget_;  // receives the drags
};

} // namespace engine
