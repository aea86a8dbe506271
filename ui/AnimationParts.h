// Settings of a panel's open/close tween: the four animated parts, the mask record, the panel's
// open state, what the end of a close does and when the UI events fire.
//
// In every part the start value belongs to the closed panel and the end value to the open one:
// an open animation runs start -> end along the enter curve, a close end -> start along the exit
// curve. Records are shared by the tween component, its running record and Lua. Each record
// declares its settings as fields, so that a scene, a template and a clone carry them; the UI
// events and the waiting-event state are the tween's own and never come from a document.
#pragma once

#include "engine/AnimationCurve.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/UIEvent.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {
template <class R>
class RecordFields;
}

namespace Tolvik::UITween {

using Curve = std::shared_ptr<engine::AnimationCurve>;
using UIEventPtr = std::shared_ptr<engine::UIEvent<>>;

// A record reached through a pointer that Lua or a document may have emptied: a missing one
// raises the engine's null-reference error instead of being dereferenced.
template <class T>
T& Require(const std::shared_ptr<T>& record) {
    if (!record) throw engine::NullObjectError();
    return *record;
}

class PositionPropetiesAnim {
public:
    static void DeclareFields(engine::RecordFields<PositionPropetiesAnim>& fields);

    bool positionEnabled = false;
    Curve TweenCurveEnterPos, TweenCurveExitPos;
    engine::Vector3 StartPos, EndPos;

    void SetPositionEnable(bool enabled) { positionEnabled = enabled; }
    bool IsPositionEnabled() const { return positionEnabled; }
    void SetPosStart(engine::Vector3 v) { StartPos = v; }
    void SetPosEnd(engine::Vector3 v) { EndPos = v; }
    void SetAniamtionsCurve(Curve enter, Curve exit) {
        TweenCurveEnterPos = std::move(enter);
        TweenCurveExitPos = std::move(exit);
    }
};

class ScalePropetiesAnim {
public:
    static void DeclareFields(engine::RecordFields<ScalePropetiesAnim>& fields);

    bool scaleEnabled = false;
    Curve TweenCurveEnterScale, TweenCurveExitScale;
    engine::Vector3 StartScale, EndScale;

    void SetScaleEnable(bool enabled) { scaleEnabled = enabled; }
    bool IsScaleEnabled() const { return scaleEnabled; }
    void SetAniamtionsCurve(Curve enter, Curve exit) {
        TweenCurveEnterScale = std::move(enter);
        TweenCurveExitScale = std::move(exit);
    }
};

class RotationPropetiesAnim {
public:
    static void DeclareFields(engine::RecordFields<RotationPropetiesAnim>& fields);

    bool rotationEnabled = false;
    Curve TweenCurveEnterRot, TweenCurveExitRot;
    engine::Vector3 StartRot, EndRot; // Euler angles in degrees

    void SetRotationEnable(bool enabled) { rotationEnabled = enabled; }
    bool IsRotationEnabled() const { return rotationEnabled; }
    void SetAniamtionsCurve(Curve enter, Curve exit) {
        TweenCurveEnterRot = std::move(enter);
        TweenCurveExitRot = std::move(exit);
    }
};

class FadePropetiesAnim {
public:
    static void DeclareFields(engine::RecordFields<FadePropetiesAnim>& fields);

    bool fadeInOutEnabled = false;
    float startFade = 0;
    float endFade = 1;

    void SetFadeEnable(bool enabled) { fadeInOutEnabled = enabled; }
    bool IsFadeEnabled() const { return fadeInOutEnabled; }
    float GetStartFadeValue() const { return startFade; }
    float GetEndFadeValue() const { return endFade; }
    // A fade runs upwards from its start to its end: a start above the end is refused with an
    // error in the engine log, and the previous values stay.
    void SetFadeValues(float start, float end);
};

// Stored with the settings and reachable from Lua; the tween does not act on it.
class MaskMenuBar {
public:
    static void DeclareFields(engine::RecordFields<MaskMenuBar>& fields);

    bool maskMenuBarEnabled = false;
    float maskDegree = 0.6f;
    bool maskCallBcak = false;

    void SetMaskMenuBarEnabled(bool v) { maskMenuBarEnabled = v; }
    bool IsMaskMenuBarEnabled() const { return maskMenuBarEnabled; }
    void SetMaskDegree(float v) { maskDegree = v; }
    float GetMaskDegree() const { return maskDegree; }
    void SetMaskCallBack(bool v) { maskCallBcak = v; }
    bool IsMaskCallBack() const { return maskCallBcak; }
};

class IAniamtionPartProxy {
public:
    virtual ~IAniamtionPartProxy() = default;
    virtual bool IsObjectOpened() = 0;
    virtual void ChangeStatus() = 0;
    virtual void SetAniamtioDuration(float duration) = 0;
    virtual float GetAnimationDuration() = 0;
};

class AnimationParts : public IAniamtionPartProxy, public std::enable_shared_from_this<AnimationParts> {
public:
    enum class State : int { OPEN = 0, CLOSE = 1 };
    enum class EndTweenClose : int { DEACTIVATE = 0, DESTROY = 1, NOTHING = 2 };
    enum class CallbackCall : int {
        START_C_START_O_END_C_END_O = 0,
        START_O_START_C_END_O_END_C = 1,
        START_O_START_C_END_C_END_O = 2,
        START_C_START_O_END_O_END_C = 3,
        NOTHING = 4,
    };
    enum class MaskBack : int { OUT = 0, ANIMATION_OUT = 1, NOTHING = 2 };

    static void DeclareFields(engine::RecordFields<AnimationParts>& fields);

    // (disable, the record whose close ended)
    using DisableOrDestroy = std::function<void(bool, AnimationParts*)>;
    // The one event shared by every record; main thread only.
    static int AddOnDisableOrDestroy(DisableOrDestroy handler);
    static void RemoveOnDisableOrDestroy(int id);

    AnimationParts(State objectState = State::CLOSE, bool unscaledTimeAnimation = false,
                   bool saveState = false, bool atomicAnimation = false, float maskValue = 0.7f,
                   EndTweenClose endState = EndTweenClose::DEACTIVATE,
                   CallbackCall callCallback = CallbackCall::NOTHING, UIEventPtr introEvents = nullptr,
                   UIEventPtr exitEvents = nullptr, UIEventPtr maskEvents = nullptr);

    std::shared_ptr<UITween::PositionPropetiesAnim> PositionPropetiesAnim =
        std::make_shared<UITween::PositionPropetiesAnim>();
    std::shared_ptr<UITween::ScalePropetiesAnim> ScalePropetiesAnim =
        std::make_shared<UITween::ScalePropetiesAnim>();
    std::shared_ptr<UITween::RotationPropetiesAnim> RotationPropetiesAnim =
        std::make_shared<UITween::RotationPropetiesAnim>();
    std::shared_ptr<UITween::FadePropetiesAnim> FadePropetiesAnim =
        std::make_shared<UITween::FadePropetiesAnim>();
    std::shared_ptr<MaskMenuBar> MaskMenuPropeties = std::make_shared<MaskMenuBar>();
    bool UnscaledTimeAnimation;
    bool SaveState;
    bool AtomicAnimation;
    float MaskValue;
    MaskBack MaskBackMode = MaskBack::OUT;
    State ObjectState;
    EndTweenClose EndState;
    CallbackCall CallCallback;
    UIEventPtr MaskEvents;
    UIEventPtr IntroEvents;
    UIEventPtr ExitEvents;
    UIEventPtr CallBackObject;
    bool CheckNextFrame = false;
    bool CallOnThisFrame = false;
    float animationDuration = 0.2f;

    bool IsObjectOpened() override { return ObjectState != State::CLOSE; }
    void ChangeStatus() override { ObjectState = ObjectState == State::OPEN ? State::CLOSE : State::OPEN; }
    void SetAniamtioDuration(float duration) override { animationDuration = duration > 0 ? duration : 0.01f; }
    float GetAnimationDuration() override { return animationDuration; }
    void SetStatus(bool opened) { ObjectState = opened ? State::OPEN : State::CLOSE; }

    // Schedules the open or close event that CallCallback puts at the start (or the end) of an
    // animation; ObjectState has already flipped for the animation.
    void CheckCallbackStatus(bool atStart);
    // Stores `event` as the waiting one and flips CheckNextFrame.
    void CheckCallBack(UIEventPtr event);
    // The delivery step of each late step: arm a waiting event, or fire an armed one.
    void FrameCheck();
    void CallCallbackObjects();
    // The end action of an animation: raise the shared event after a close, flip the state back
    // when SaveState is set.
    void FinalEnd();
};

} // namespace Tolvik::UITween
