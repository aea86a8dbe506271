#include "engine/UIButton.h"

#include "engine/Fields.h"

namespace engine {

void UIButton::DeclareFields(FieldList<UIButton>& fields) {
    fields.Add("interactable", &UIButton::interactable);
}

bool UIButton::IsPressed() const { return isPointerDown_ && interactable && IsActiveAndEnabled(); }

void UIButton::OnPointerDown(PointerEventData& eventData) {
    if (eventData.button != PointerButton::Left) return;
    isPointerDown_ = true;
}

void UIButton::OnPointerUp(PointerEventData& eventData) {
    if (eventData.button != PointerButton::Left) return;
    isPointerDown_ = false;
}

void UIButton::OnPointerClick(PointerEventData& eventData) {
    if (eventData.button != PointerButton::Left) return;
    if (!IsActiveAndEnabled() || !interactable) return;
    onClick.Invoke();
}

void UIButton::OnDisable() { isPointerDown_ = false; }

} // namespace engine
