// Tolvik::UITween::EasyTween: opens and closes a UI panel with a short animation.
//
//   tween->SetAnimationCurve({0.2f, 0.2f}, {1, 1}, "EASE_IN", 0.25f);
//   tween->OpenCloseObjectAnimation();   // closed -> plays open; open -> plays close
//
// An animation moves, rotates and scales the panel's rectangle along keyframe curves and fades its
// graphics, while a transparent blocker ("maskBgToIntercept") swallows taps for its duration. At
// the end of a close the panel is deactivated or destroyed as its settings say. Main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/RectTransform.h"
#include "engine/UILayoutComponents.h"
#include "ui/AnimationParts.h"
#include "ui/CurrentAnimation.h"

#include <memory>
#include <string>

namespace Tolvik::UITween {

class EasyTween : public engine::Component {
    ENGINE_OBJECT(EasyTween, "Tolvik.UITween.EasyTween", engine::Component)
public:
    // The settings record; a scene, a template or a clone fills the record that the running
    // record was made with, so the two stay paired.
    static void DeclareFields(engine::FieldList<EasyTween>& fields);
    EasyTween();

    engine::Ref<engine::RectTransform> rectTransform;
    engine::Ref<engine::CanvasGroup> canvasGroupObj;
    std::shared_ptr<AnimationParts> animationParts;
    std::shared_ptr<CurrentAnimation> currentAnimationGoing;

    void OpenCloseObjectAnimation();
    bool IsObjectOpened() const { return currentAnimationGoing->IsObjectOpened(); }
    void SetUnscaledTimeAnimation(bool unscaled) { Require(animationParts).UnscaledTimeAnimation = unscaled; }
    void SetAnimatioDuration(float duration);
    float GetAnimationDuration() const { return currentAnimationGoing->GetAnimationDuration(); }
    void SetAnimationCurve(engine::Vector2 startAnchoredPos, engine::Vector2 endAnchoredPos,
                           const std::string& mode, float durtime);
    void SetAnimationPosition(engine::Vector2 startAnchoredPos, engine::Vector2 endAnchoredPos,
                              Curve entryTween, Curve outryTween);
    void SetAnimationScale(engine::Vector2 startAnchoredScale, engine::Vector2 endAnchoredScale,
                           Curve entryTween, Curve outryTween);
    void SetAnimationRotation(engine::Vector2 startAnchoredEulerAng, engine::Vector2 endAnchoredEulerAng);
    // The argument has no effect: the fade part is enabled either way.
    void SetFade(bool overrideFade = false);
    void SetFadeStartEndValues(float startValue, float endValue);
    void SetAnimationProperties(std::shared_ptr<AnimationParts> parts);
    void ChangeSetState(bool opened);

    // The preset curves: "ent" (rises past 1 and settles), "out" (dips, then accelerates), any
    // other text a straight line.
    static Curve AnimationCureEntOrOut(const std::string& mode);

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void CheckTriggerEndState(bool disable, AnimationParts* part);
    void ToDestroy();
    int endHandler_ = 0;
};

} // namespace Tolvik::UITween
