// A UI button that shrinks while pressed and plays a click sound through the hub.
//
// Placed on UI templates with its fields set there; nothing in the framework creates one. With
// scaleAnim set, a press sets the local scale to clickDownScale and the release to normalScale.
// With sound set and a clickEffect, a click plays it once at the hub's audioButtonScale (0 or less
// keeps clicks silent). The engine button's own handling of each event comes first.
#pragma once

#include "engine/Audio.h"
#include "engine/Math.h"
#include "engine/UIButton.h"

namespace Tolvik {

class TolvikButton : public engine::UIButton {
    ENGINE_OBJECT(TolvikButton, "Tolvik.TolvikButton", engine::UIButton)
public:
    static void DeclareFields(engine::FieldList<TolvikButton>& fields);

    bool scaleAnim = false;
    engine::Vector3 clickDownScale{0.95f, 0.95f, 0.95f};
    engine::Vector3 normalScale{1, 1, 1};
    bool sound = false;
    engine::Ref<engine::AudioClip> clickEffect;

    void OnPointerDown(engine::PointerEventData& eventData) override;
    void OnPointerUp(engine::PointerEventData& eventData) override;
    void OnPointerClick(engine::PointerEventData& eventData) override;
};

} // namespace Tolvik
