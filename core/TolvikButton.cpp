/*
 * Adds a press scale and a click sound to the engine button, each handler running the base one
 * first.
 */
#include "core/TolvikButton.h"

#include "core/TolvikManager.h"
#include "engine/Fields.h"
#include "engine/Transform.h"

namespace Tolvik {

void TolvikButton::DeclareFields(engine::FieldList<TolvikButton>& fields) {
    fields.Add("scaleAnim", &TolvikButton::scaleAnim)
        .Add("clickDownScale", &TolvikButton::clickDownScale)
        .Add("normalScale", &TolvikButton::normalScale)
        .Add("sound", &TolvikButton::sound)
        .Add("clickEffect", &TolvikButton::clickEffect);
}

void TolvikButton::OnPointerDown(engine::PointerEventData& eventData) {
    UIButton::OnPointerDown(eventData);
    // The scale is assigned, not multiplied, so repeated presses do not add up. After a release
    // the object has normalScale, whatever scale it had before.
    if (scaleAnim) GetTransform().localScale = clickDownScale;
}

void TolvikButton::OnPointerUp(engine::PointerEventData& eventData) {
    UIButton::OnPointerUp(eventData);
    if (scaleAnim) GetTransform().localScale = normalScale;
}

void TolvikButton::OnPointerClick(engine::PointerEventData& eventData) {
    UIButton::OnPointerClick(eventData);
    // Only a left click sounds, as only the left button presses the engine button.
    if (eventData.button != engine::PointerButton::Left) return;
    // Instance() may create the hub, so it is reached only when there is a clip to play.
    if (sound && clickEffect)
        TolvikManager::Instance()->PlayOneShot(clickEffect, TolvikManager::Instance()->audioButtonScale);
}

} // namespace Tolvik
