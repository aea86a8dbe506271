#include "ui/CurrentAnimation.h"

#include "engine/GameObject.h"
#include "engine/Graphic.h"
#include "engine/Time.h"

#include <algorithm>
#include <cmath>

namespace Tolvik::UITween {

using engine::Vector2;
using engine::Vector3;

namespace {

// An enabled part without a curve follows the progress itself.
float Ease(const Curve& curve, float p) { return curve ? curve->Evaluate(p) : p; }

constexpr const char* kBlockerName = "maskBgToIntercept";

void WalkAlpha(engine::GameObject& object, float alpha) {
    if (auto* graphic = object.GetComponent<engine::Graphic>()) graphic->color.a = alpha;
    for (engine::GameObject* child : object.GetChildren()) {
        if (child->GetName() == kBlockerName) return;
        if (child->ActiveSelf()) WalkAlpha(*child, alpha);
    }
}

} // namespace

void CurrentAnimation::Play(bool open) {
    AnimationParts& part = Require(animationPart);
    if (Require(part.PositionPropetiesAnim).positionEnabled) {
        auto& p = Require(part.PositionPropetiesAnim);
        currentAnimationCurvePos = open ? p.TweenCurveEnterPos : p.TweenCurveExitPos;
        currentStartPos = open ? p.StartPos : p.EndPos;
        currentEndPos = open ? p.EndPos : p.StartPos;
    }
    if (Require(part.RotationPropetiesAnim).rotationEnabled) {
        auto& r = Require(part.RotationPropetiesAnim);
        currentAnimationCurveRot = open ? r.TweenCurveEnterRot : r.TweenCurveExitRot;
        currentStartRot = open ? r.StartRot : r.EndRot;
        currentEndRot = open ? r.EndRot : r.StartRot;
    }
    if (Require(part.ScalePropetiesAnim).scaleEnabled) {
        auto& s = Require(part.ScalePropetiesAnim);
        currentAnimationCurveScale = open ? s.TweenCurveEnterScale : s.TweenCurveExitScale;
        currentStartScale = open ? s.StartScale : s.EndScale;
        currentEndScale = open ? s.EndScale : s.StartScale;
    }
    if (Require(part.FadePropetiesAnim).fadeInOutEnabled) {
        auto& f = Require(part.FadePropetiesAnim);
        startAlphaValue = open ? f.startFade : f.endFade;
        endAlphaValue = open ? f.endFade : f.startFade;
    }
    counterTween = 0;
    AnimationStates = States::READY;
    part.ChangeStatus();
    part.CheckCallbackStatus(true);
}

void CurrentAnimation::PlayOpenAnimations() { Play(true); }
void CurrentAnimation::PlayCloseAnimations() { Play(false); }

void CurrentAnimation::SetAnimationOnFrame(float p, engine::RectTransform& panel) {
    AnimationParts& part = Require(animationPart);
    if (Require(part.PositionPropetiesAnim).positionEnabled) {
        float e = Ease(currentAnimationCurvePos, p);
        panel.anchoredPosition = {currentStartPos.x + (currentEndPos.x - currentStartPos.x) * e,
                                  currentStartPos.y + (currentEndPos.y - currentStartPos.y) * e};
    }
    if (Require(part.RotationPropetiesAnim).rotationEnabled) {
        float e = Ease(currentAnimationCurveRot, p);
        Vector3 euler = currentStartRot + (currentEndRot - currentStartRot) * e;
        panel.localRotation = engine::Quaternion::Euler(euler.x, euler.y, euler.z);
    }
    if (Require(part.ScalePropetiesAnim).scaleEnabled) {
        float e = Ease(currentAnimationCurveScale, p);
        panel.localScale = currentStartScale + (currentEndScale - currentStartScale) * e;
    }
    if (Require(part.FadePropetiesAnim).fadeInOutEnabled) {
        float k = std::clamp(p, 0.0f, 1.0f);
        WalkAlpha(panel.GetGameObject(), std::fabs(startAlphaValue + k * (endAlphaValue - startAlphaValue)));
    }
}

void CurrentAnimation::Ended() { Require(animationPart).CheckCallbackStatus(false); }

void CurrentAnimation::LateAnimationFrame(engine::RectTransform& panel) {
    if (AnimationStates == States::AWAKE) return;
    AnimationParts& part = Require(animationPart);
    if (counterTween <= 1) {
        float dt = part.UnscaledTimeAnimation ? engine::Time::unscaledDeltaTime() : engine::Time::deltaTime();
        counterTween += dt / part.animationDuration;
    } else {
        SetAnimationOnFrame(1, panel);
        if (AnimationStates == States::ENDED) {
            part.FinalEnd();
            AnimationStates = States::FINALENDED;
        } else if (part.AtomicAnimation) {
            Ended();
            AnimationStates = States::ENDED;
        } else {
            part.FinalEnd();
            AnimationStates = States::FINALENDED;
        }
    }
    if (counterTween > 0.9f && !part.AtomicAnimation && AnimationStates != States::ENDED &&
        AnimationStates != States::FINALENDED) {
        Ended();
        AnimationStates = States::ENDED;
    }
    part.FrameCheck();
}

void CurrentAnimation::SetAnimationPos(Vector2 start, Vector2 end, Curve entry, Curve exit) {
    auto& p = Require(Require(animationPart).PositionPropetiesAnim);
    p.positionEnabled = true;
    p.StartPos = {start.x, start.y, 0};
    p.EndPos = {end.x, end.y, 0};
    p.SetAniamtionsCurve(std::move(entry), std::move(exit));
}

void CurrentAnimation::SetAnimationScale(Vector2 start, Vector2 end, Curve entry, Curve exit) {
    auto& s = Require(Require(animationPart).ScalePropetiesAnim);
    s.scaleEnabled = true;
    s.StartScale = {start.x, start.y, 0};
    s.EndScale = {end.x, end.y, 0};
    s.SetAniamtionsCurve(std::move(entry), std::move(exit));
}

void CurrentAnimation::SetAnimationRotation(Vector2 start, Vector2 end) {
    auto& r = Require(Require(animationPart).RotationPropetiesAnim);
    r.rotationEnabled = true;
    r.StartRot = {start.x, start.y, 0};
    r.EndRot = {end.x, end.y, 0};
}

void CurrentAnimation::SetFade() {
    Require(Require(animationPart).FadePropetiesAnim).fadeInOutEnabled = true;
}

void CurrentAnimation::SetFadeValuesStartEnd(float start, float end) {
    Require(Require(animationPart).FadePropetiesAnim).SetFadeValues(start, end);
}

} // namespace Tolvik::UITween
