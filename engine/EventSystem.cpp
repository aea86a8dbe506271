/*
 * Turns one pointer's press, moves and release into calls on handler components of scene objects.
 * Press walks up the parents once to choose the object that gets the up and click, and separately
 * the one that gets the drags; Move and Release reuse those choices. Delivery goes through
 * Execute, which calls the handlers of one object and does no walking itself. Move and Release do
 * nothing unless a Press came before.
 */
#include "engine/EventSystem.h"

#include "engine/Component.h"
#include "engine/Debug.h"

#include <exception>
#include <vector>

namespace engine {

namespace {

template <class H>
std::vector<Ref<Component>> HandlersOf(const GameObject& object) {
    std::vector<Ref<Component>> out;
    for (Component* c : object.GetComponents())
        if (c->IsActiveAndEnabled() && dynamic_cast<H*>(c)) out.emplace_back(c);
    return out;
}

} // namespace

template <class H>
GameObject* EventSystem::GetEventHandler(GameObject* target) {
    for (GameObject* o = target; o; o = o->GetParent())
        if (!HandlersOf<H>(*o).empty()) return o;
    return nullptr;
}

template <class H, class F>
bool EventSystem::Execute(GameObject* target, F&& call) {
    if (!target) return false;
    // The handlers are listed before the first call, so a component added by a handler does not
    // get this event.
    std::vector<Ref<Component>> handlers = HandlersOf<H>(*target);
    for (const Ref<Component>& ref : handlers) {
        Component* c = ref.Get();
        if (!c || !c->IsActiveAndEnabled()) continue; // gone or stopped during an earlier handler
        try {
            call(*dynamic_cast<H*>(c));
        } catch (...) {
            Debug::LogException(std::current_exception(), c->GetType().FullName() + " pointer handler");
        }
    }
    // True means handlers were found at the start, even if they threw or were skipped.
    return !handlers.empty();
}

bool EventSystem::ExecutePointerDown(GameObject* target, PointerEventData& e) {
    return Execute<IPointerDownHandler>(target, [&](IPointerDownHandler& h) { h.OnPointerDown(e); });
}
bool EventSystem::ExecutePointerUp(GameObject* target, PointerEventData& e) {
    return Execute<IPointerUpHandler>(target, [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
}
bool EventSystem::ExecutePointerClick(GameObject* target, PointerEventData& e) {
    return Execute<IPointerClickHandler>(target, [&](IPointerClickHandler& h) { h.OnPointerClick(e); });
}
bool EventSystem::ExecuteDrag(GameObject* target, PointerEventData& e) {
    return Execute<IDragHandler>(target, [&](IDragHandler& h) { h.OnDrag(e); });
}

void EventSystem::Press(GameObject* target, Vector2 position, PointerButton button) {
    pressed_ = true;
    data_ = PointerEventData{button, position, position, 0};
    GameObject* down = GetEventHandler<IPointerDownHandler>(target);
    ExecutePointerDown(down, data_);
    // An object that only takes clicks still counts as pressed.
    pressTarget_ = down ? down : GetEventHandler<IPointerClickHandler>(target);
    // Looked up apart from the press target: a press can land on a child while its drags go to an
    // ancestor.
    dragTarget_ = GetEventHandler<IDragHandler>(target);
}

void EventSystem::Move(Vector2 position) {
    if (!pressed_) return;
    data_.position = position;
    ExecuteDrag(dragTarget_.Get(), data_);
}

void EventSystem::Release(GameObject* over, Vector2 position) {
    if (!pressed_) return;
    // Cleared before the handlers run, so a nested Move or Release from one of them returns at
    // once.
    pressed_ = false;
    data_.position = position;
    GameObject* press = pressTarget_.Get();
    ExecutePointerUp(press, data_);
    // Pressing one child of a button and releasing over another still clicks, as both resolve to
    // the button. The null test matters: with no press target and no click handler under the
    // pointer, null would equal null.
    if (press && GetEventHandler<IPointerClickHandler>(over) == press) {
        data_.clickCount = 1;
        ExecutePointerClick(press, data_);
    }
    pressTarget_ = nullptr;
    dragTarget_ = nullptr;
}

// The template body lives in this .cpp, so other source files can link only against the kinds
// instantiated here.
template GameObject* EventSystem::GetEventHandler<IPointerDownHandler>(GameObject*);
template GameObject* EventSystem::GetEventHandler<IPointerUpHandler>(GameObject*);
template GameObject* EventSystem::GetEventHandler<IPointerClickHandler>(GameObject*);
template GameObject* EventSystem::GetEventHandler<IDragHandler>(GameObject*);

} // namespace engine
