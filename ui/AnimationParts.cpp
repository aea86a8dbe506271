/*
 * Holds the settings of a UI animation and decides when its open and close events go out.
 * CheckCallbackStatus picks the intro or exit event for one end of the animation and arms it;
 * repeated FrameCheck calls then carry it through a short delay to Invoke. FinalEnd closes the
 * animation, telling the listeners shared by all AnimationParts about a finished close. The
 * DeclareFields functions hand the settings to the engine by name.
 */
#include "ui/AnimationParts.h"

#include "engine/Debug.h"
#include "engine/RecordFields.h"

namespace Tolvik::UITween {

namespace {
// Ids count up from 1 and a removed id is not handed out again, so a stale id cannot remove a
// later handler.
struct EndEvent {
    std::vector<std::pair<int, AnimationParts::DisableOrDestroy>> handlers;
    int nextId = 1;
};
// Built on the first call, so a handler can be added even while other files' static objects are
// being set up.
EndEvent& Event() {
    static EndEvent event;
    return event;
}
} // namespace

int AnimationParts::AddOnDisableOrDestroy(DisableOrDestroy handler) {
    EndEvent& e = Event();
    int id = e.nextId++;
    e.handlers.emplace_back(id, std::move(handler));
    return id;
}

void AnimationParts::RemoveOnDisableOrDestroy(int id) {
    std::erase_if(Event().handlers, [id](const auto& h) { return h.first == id; });
}

void PositionPropetiesAnim::DeclareFields(engine::RecordFields<PositionPropetiesAnim>& fields) {
    fields.Add("positionEnabled", &PositionPropetiesAnim::positionEnabled)
        .Add("TweenCurveEnterPos", &PositionPropetiesAnim::TweenCurveEnterPos)
        .Add("TweenCurveExitPos", &PositionPropetiesAnim::TweenCurveExitPos)
        .Add("StartPos", &PositionPropetiesAnim::StartPos)
        .Add("EndPos", &PositionPropetiesAnim::EndPos);
}

void ScalePropetiesAnim::DeclareFields(engine::RecordFields<ScalePropetiesAnim>& fields) {
    fields.Add("scaleEnabled", &ScalePropetiesAnim::scaleEnabled)
        .Add("TweenCurveEnterScale", &ScalePropetiesAnim::TweenCurveEnterScale)
        .Add("TweenCurveExitScale", &ScalePropetiesAnim::TweenCurveExitScale)
        .Add("StartScale", &ScalePropetiesAnim::StartScale)
        .Add("EndScale", &ScalePropetiesAnim::EndScale);
}

void RotationPropetiesAnim::DeclareFields(engine::RecordFields<RotationPropetiesAnim>& fields) {
    fields.Add("rotationEnabled", &RotationPropetiesAnim::rotationEnabled)
        .Add("TweenCurveEnterRot", &RotationPropetiesAnim::TweenCurveEnterRot)
        .Add("TweenCurveExitRot", &RotationPropetiesAnim::TweenCurveExitRot)
        .Add("StartRot", &RotationPropetiesAnim::StartRot)
        .Add("EndRot", &RotationPropetiesAnim::EndRot);
}

void FadePropetiesAnim::DeclareFields(engine::RecordFields<FadePropetiesAnim>& fields) {
    fields.Add("fadeInOutEnabled", &FadePropetiesAnim::fadeInOutEnabled)
        .Add("startFade", &FadePropetiesAnim::startFade)
        .Add("endFade", &FadePropetiesAnim::endFade);
}

// The strings are the names the engine receives, "maskCallBcak" spelled as the member is; renaming
// a member does not change its string.
void MaskMenuBar::DeclareFields(engine::RecordFields<MaskMenuBar>& fields) {
    fields.Add("maskMenuBarEnabled", &MaskMenuBar::maskMenuBarEnabled)
        .Add("maskDegree", &MaskMenuBar::maskDegree)
        .Add("maskCallBcak", &MaskMenuBar::maskCallBcak);
}

// The settings; the UI events and the waiting-event state (CallBackObject, CheckNextFrame,
// CallOnThisFrame) are left out.
void AnimationParts::DeclareFields(engine::RecordFields<AnimationParts>& fields) {
    fields.Add("PositionPropetiesAnim", &AnimationParts::PositionPropetiesAnim)
        .Add("ScalePropetiesAnim", &AnimationParts::ScalePropetiesAnim)
        .Add("RotationPropetiesAnim", &AnimationParts::RotationPropetiesAnim)
        .Add("FadePropetiesAnim", &AnimationParts::FadePropetiesAnim)
        .Add("MaskMenuPropeties", &AnimationParts::MaskMenuPropeties)
        .Add("UnscaledTimeAnimation", &AnimationParts::UnscaledTimeAnimation)
        .Add("SaveState", &AnimationParts::SaveState)
        .Add("AtomicAnimation", &AnimationParts::AtomicAnimation)
        .Add("MaskValue", &AnimationParts::MaskValue)
        .Add("MaskBackMode", &AnimationParts::MaskBackMode)
        .Add("ObjectState", &AnimationParts::ObjectState)
        .Add("EndState", &AnimationParts::EndState)
        .Add("CallCallback", &AnimationParts::CallCallback)
        .Add("animationDuration", &AnimationParts::animationDuration);
}

// Equal values are accepted. SetFadeValues(1, 0) logs an error and changes neither field, so a
// refused call cannot leave half a range.
void FadePropetiesAnim::SetFadeValues(float start, float end) {
    if (start > end) {
        engine::Debug::LogError("Fade start value " + std::to_string(start) +
                                " is greater than its end value " + std::to_string(end) +
                                "; the fade range stays as it was.");
        return;
    }
    startFade = start;
    endFade = end;
}

// The last three arguments share one type, so the compiler will not notice a swap: intro, exit,
// then mask.
AnimationParts::AnimationParts(State objectState, bool unscaledTimeAnimation, bool saveState,
                               bool atomicAnimation, float maskValue, EndTweenClose endState,
                               CallbackCall callCallback, UIEventPtr introEvents, UIEventPtr exitEvents,
                               UIEventPtr maskEvents)
    : UnscaledTimeAnimation(unscaledTimeAnimation), SaveState(saveState), AtomicAnimation(atomicAnimation),
      MaskValue(maskValue), ObjectState(objectState), EndState(endState), CallCallback(callCallback),
      MaskEvents(std::move(maskEvents)), IntroEvents(std::move(introEvents)),
      ExitEvents(std::move(exitEvents)) {}

// Meant for both ends of an animation, with atStart true and then false; at most one of the two
// calls arms an event. With START_O_START_C_END_C_END_O, openAtStart is true and closeAtStart
// false: an OPEN object arms IntroEvents at the start, any other state arms ExitEvents at the end.
void AnimationParts::CheckCallbackStatus(bool atStart) {
    const bool opening = ObjectState == State::OPEN;
    bool openAtStart = false, closeAtStart = false;
    switch (CallCallback) {
    case CallbackCall::START_C_START_O_END_C_END_O:
        break;
    case CallbackCall::START_O_START_C_END_O_END_C:
        openAtStart = closeAtStart = true;
        break;
    case CallbackCall::START_O_START_C_END_C_END_O:
        openAtStart = true;
        break;
    case CallbackCall::START_C_START_O_END_O_END_C:
        closeAtStart = true;
        break;
    default:
        // Returning matters: with both flags still false, the tests below would match the call at
        // the end and arm an event.
        return; // NOTHING
    }
    if (opening && openAtStart == atStart) CheckCallBack(IntroEvents);
    if (!opening && closeAtStart == atStart) CheckCallBack(ExitEvents);
}

void AnimationParts::CheckCallBack(UIEventPtr event) {
    CallBackObject = std::move(event);
    CheckNextFrame = !CheckNextFrame;
}

// Once an event is armed, the first call only sets CallOnThisFrame and the second invokes the
// event, so it goes out one call later than the first check.
void AnimationParts::FrameCheck() {
    if (!CheckNextFrame) return;
    if (CallOnThisFrame) {
        CallCallbackObjects();
        CallOnThisFrame = false;
    } else {
        CallOnThisFrame = true;
    }
}

void AnimationParts::CallCallbackObjects() {
    // Flipped before Invoke, so a handler that arms another event turns the flag on again instead
    // of having it switched off afterwards. A null event still ends the wait.
    CheckNextFrame = !CheckNextFrame;
    if (UIEventPtr event = CallBackObject) event->Invoke();
}

void AnimationParts::FinalEnd() {
    if (ObjectState == State::CLOSE && EndState != EndTweenClose::NOTHING) {
        const bool disable = EndState == EndTweenClose::DEACTIVATE;
        // Handlers may add or remove handlers while this copy is walked. One removed during the
        // loop is still called this time; one added waits for the next close.
        auto snapshot = Event().handlers;
        for (const auto& [id, handler] : snapshot) {
            // Caught per handler, so one that throws stops neither the others nor the state change
            // below.
            try {
                if (handler) handler(disable, this);
            } catch (...) {
                engine::Debug::LogException(std::current_exception(), "AnimationParts.OnDisableOrDestroy");
            }
        }
    }
    // Runs for opening animations too, and after the handlers, which therefore see ObjectState
    // still at CLOSE and must leave this object alive.
    if (SaveState) ChangeStatus();
}

} // namespace Tolvik::UITween
