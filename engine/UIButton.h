// The engine's UI button: pressed while the left pointer button is held down on it, and calls its
// click listeners when it is clicked while active, enabled and interactable.
//
//   button->onClick.AddListener([] { StartGame(); });
//
// A subclass that wants more on a pointer event overrides the handler and calls this one first:
//
//   void OnPointerDown(engine::PointerEventData& e) override {
//       engine::UIButton::OnPointerDown(e);
//       GetTransform().localScale = {0.9f, 0.9f, 0.9f};
//   }
//
// Events of the right and middle pointer buttons change nothing. Main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/PointerEvents.h"
#include "engine/UIEvent.h"

namespace engine {

class UIButton : public Component,
                 public IPointerDownHandler,
                 public IPointerUpHandler,
                 public IPointerClickHandler {
    ENGINE_OBJECT(UIButton, "Engine.UIButton", Component)
public:
    static void DeclareFields(FieldList<UIButton>& fields);

    // A button that is not interactable is never pressed and ignores clicks.
    bool interactable = true;
    UIEvent<> onClick;

    // Held down by the left pointer button while active, enabled and interactable.
    bool IsPressed() const;

    void OnPointerDown(PointerEventData& eventData) override;
    void OnPointerUp(PointerEventData& eventData) override;
    void OnPointerClick(PointerEventData& eventData) override;

protected:
    // A button that stops running lets go of its press.
    void OnDisable() override;

private:
    bool isPointerDown_ = false;
};

} // namespace engine
