// The running record of a panel tween: progress, state and the curves and values of the
// animation under way, paired with the settings record it was made with.
#pragma once

#include "engine/RectTransform.h"
#include "ui/AnimationParts.h"

#include <memory>

namespace Tolvik::UITween {

class CurrentAnimation {
public:
    enum class States : int { AWAKE = 0, READY = 1, START = 2, ENDED = 3, FINALENDED = 4, COUNT = 5 };

    explicit CurrentAnimation(std::shared_ptr<AnimationParts> part) : animationPart(std::move(part)) {}

    std::shared_ptr<AnimationParts> animationPart;
    float counterTween = 2.0f;
    States AnimationStates = States::AWAKE;
    Curve currentAnimationCurvePos;
    engine::Vector3 currentStartPos, currentEndPos;
    Curve currentAnimationCurveScale;
    engine::Vector3 currentStartScale, currentEndScale;
    Curve currentAnimationCurveRot;
    engine::Vector3 currentStartRot, currentEndRot;
    float startAlphaValue = 0, endAlphaValue = 0;

    bool IsObjectOpened() const { return Require(animationPart).IsObjectOpened(); }
    void SetStatus(bool opened) { Require(animationPart).SetStatus(opened); }
    float GetAnimationDuration() const { return Require(animationPart).GetAnimationDuration(); }
    void SetAniamtioDuration(float duration) { Require(animationPart).SetAniamtioDuration(duration); }

    void PlayOpenAnimations();
    void PlayCloseAnimations();
    // Applies progress `p` to the panel.
    void SetAnimationOnFrame(float p, engine::RectTransform& panel);
    // Advances the progress and runs the end steps and the event delivery.
    void LateAnimationFrame(engine::RectTransform& panel);
    void Ended();

    void SetAnimationPos(engine::Vector2 start, engine::Vector2 end, Curve entry, Curve exit);
    void SetAnimationScale(engine::Vector2 start, engine::Vector2 end, Curve entry, Curve exit);
    void SetAnimationRotation(engine::Vector2 start, engine::Vector2 end);
    void SetFade();
    void SetFadeValuesStartEnd(float start, float end);

private:
    void Play(bool open);
};

} // namespace Tolvik::UITween
