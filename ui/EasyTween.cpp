#include "ui/EasyTween.h"

#include "engine/GameObject.h"
#include "engine/Graphic.h"
#include "engine/RecordFields.h"
#include "engine/Transform.h"
#include "luabind/Class.h"

namespace Tolvik::UITween {

using engine::Vector2;

void EasyTween::DeclareFields(engine::FieldList<EasyTween>& fields) {
    fields.Add("animationParts", &EasyTween::animationParts);
}

EasyTween::EasyTween() {
    animationParts = std::make_shared<AnimationParts>(
        AnimationParts::State::CLOSE, false, false, false, 0.7f, AnimationParts::EndTweenClose::DEACTIVATE,
        AnimationParts::CallbackCall::NOTHING, std::make_shared<engine::UIEvent<>>(),
        std::make_shared<engine::UIEvent<>>(), std::make_shared<engine::UIEvent<>>());
    SetAnimationProperties(animationParts);
}

void EasyTween::Awake() {
    rectTransform = engine::Cast<engine::RectTransform>(&GetTransform());
    // The opacity group sits on the panel's parent; a panel at the root has none.
    if (engine::Transform* parent = GetTransform().GetParent())
        canvasGroupObj = parent->GetGameObject().AddComponent<engine::CanvasGroup>();
}

void EasyTween::Start() {
    engine::Ref<EasyTween> self(this);
    endHandler_ = AnimationParts::AddOnDisableOrDestroy([self](bool disable, AnimationParts* part) {
        if (EasyTween* tween = self.Get()) tween->CheckTriggerEndState(disable, part);
    });
}

void EasyTween::OnDestroy() {
    if (endHandler_ != 0) AnimationParts::RemoveOnDisableOrDestroy(endHandler_);
    endHandler_ = 0;
}

void EasyTween::Update() {
    CurrentAnimation& current = *currentAnimationGoing;
    if (current.AnimationStates == CurrentAnimation::States::FINALENDED) return;
    engine::RectTransform& panel = *rectTransform;
    if (current.AnimationStates != CurrentAnimation::States::AWAKE && current.counterTween <= 1)
        current.SetAnimationOnFrame(current.counterTween, panel);
    if (engine::CanvasGroup* group = canvasGroupObj.Get(); group && group->alpha == 0) group->alpha = 1;
    current.LateAnimationFrame(panel);
}

void EasyTween::OpenCloseObjectAnimation() {
    // Both records are checked before the blocker is made, so that a failure leaves none behind.
    const float duration = Require(animationParts).animationDuration;
    const AnimationParts& running = Require(currentAnimationGoing->animationPart);
    engine::GameObject* blocker = engine::GameObject::Create("maskBgToIntercept");
    blocker->SetParent(&GetGameObject());
    blocker->AddComponent<engine::RectTransform>();
    blocker->AddComponent<engine::Image>()->color = {1, 1, 1, 0};
    blocker->GetTransform().localPosition = {0, 0, 0};
    blocker->GetTransform().localScale = {100, 100, 100};
    engine::Object::Destroy(blocker, duration);

    if (running.ObjectState == AnimationParts::State::CLOSE) {
        if (engine::CanvasGroup* group = canvasGroupObj.Get()) group->alpha = 0;
        currentAnimationGoing->PlayOpenAnimations();
        return;
    }
    currentAnimationGoing->PlayCloseAnimations();
    Invoke([this] { ToDestroy(); }, duration);
}

void EasyTween::ToDestroy() {
    engine::RectTransform* panel = rectTransform.Get();
    if (!panel) return;
    engine::Transform* root = panel;
    while (engine::Transform* parent = root->GetParent())
        root = parent;
    engine::Object::Destroy(&root->GetGameObject());
}

void EasyTween::CheckTriggerEndState(bool disable, AnimationParts* part) {
    if (part != animationParts.get()) return;
    engine::RectTransform* panel = rectTransform.Get();
    if (!panel) return;
    if (disable) {
        panel->GetGameObject().SetActive(false);
    } else {
        engine::Object::Destroy(&panel->GetGameObject());
    }
}

void EasyTween::SetAnimatioDuration(float duration) {
    Require(currentAnimationGoing->animationPart).animationDuration = duration > 0 ? duration : 0.2f;
}

Curve EasyTween::AnimationCureEntOrOut(const std::string& mode) {
    float m0 = 1, m1 = 1;
    if (mode == "ent") {
        m0 = 3.4f;
        m1 = -0.9f;
    } else if (mode == "out") {
        m0 = -0.9f;
        m1 = 4.6f;
    }
    return std::make_shared<engine::AnimationCurve>(
        std::vector<engine::Keyframe>{{0, 0, m0, m0}, {1, 1, m1, m1}});
}

void EasyTween::SetAnimationCurve(Vector2 startAnchoredPos, Vector2 endAnchoredPos, const std::string& mode,
                                  float durtime) {
    Curve entry = AnimationCureEntOrOut("ent");
    Curve exit = AnimationCureEntOrOut("out");
    Curve plain = AnimationCureEntOrOut("");
    Require(animationParts).animationDuration = durtime > 0 ? durtime : 0.01f;
    if (mode == "EASE_IN" || mode == "EASE_FADE_IN") {
        currentAnimationGoing->SetAnimationScale(startAnchoredPos, endAnchoredPos, entry, exit);
    } else if (mode == "LEFT_TO_RIGHT" || mode == "DROP_DOWN" || mode == "LEFT_DOWN") {
        SetAnimationPosition(startAnchoredPos, endAnchoredPos, entry, exit);
    } else if (mode == "FAST_IN" || mode == "RIGHT_IN" || mode == "LEFT_IN") {
        SetAnimationPosition(startAnchoredPos, endAnchoredPos, plain, plain);
    }
}

void EasyTween::SetAnimationPosition(Vector2 start, Vector2 end, Curve entryTween, Curve outryTween) {
    currentAnimationGoing->SetAnimationPos(start, end, std::move(entryTween), std::move(outryTween));
}

void EasyTween::SetAnimationScale(Vector2 start, Vector2 end, Curve entryTween, Curve outryTween) {
    currentAnimationGoing->SetAnimationScale(start, end, std::move(entryTween), std::move(outryTween));
}

void EasyTween::SetAnimationRotation(Vector2 start, Vector2 end) {
    currentAnimationGoing->SetAnimationRotation(start, end);
}

void EasyTween::SetFade(bool) { currentAnimationGoing->SetFade(); }

void EasyTween::SetFadeStartEndValues(float startValue, float endValue) {
    currentAnimationGoing->SetFadeValuesStartEnd(startValue, endValue);
}

void EasyTween::SetAnimationProperties(std::shared_ptr<AnimationParts> parts) {
    animationParts = std::move(parts);
    currentAnimationGoing = std::make_shared<CurrentAnimation>(animationParts);
}

void EasyTween::ChangeSetState(bool opened) { currentAnimationGoing->SetStatus(opened); }

} // namespace Tolvik::UITween

// ---- Lua's view of the tween, its records and the keyframe curves Lua hands to it ----
namespace Tolvik::UITween {

LUABIND_REGISTER(UITween) {
    using engine::AnimationCurve;
    luabind::Class<AnimationCurve>("Engine.AnimationCurve")
        .Constructor<>()
        .Method("AddKey",
                [](AnimationCurve& c, float time, float value, float inTangent, float outTangent) {
                    c.AddKey({time, value, inTangent, outTangent});
                })
        .Method("Evaluate", &AnimationCurve::Evaluate);

    luabind::Class<PositionPropetiesAnim>("Tolvik.UITween.PositionPropetiesAnim")
        .Field("positionEnabled", &PositionPropetiesAnim::positionEnabled)
        .Field("TweenCurveEnterPos", &PositionPropetiesAnim::TweenCurveEnterPos)
        .Field("TweenCurveExitPos", &PositionPropetiesAnim::TweenCurveExitPos)
        .Field("StartPos", &PositionPropetiesAnim::StartPos)
        .Field("EndPos", &PositionPropetiesAnim::EndPos)
        .Method("SetPositionEnable", &PositionPropetiesAnim::SetPositionEnable)
        .Method("IsPositionEnabled", &PositionPropetiesAnim::IsPositionEnabled)
        .Method("SetPosStart", &PositionPropetiesAnim::SetPosStart)
        .Method("SetPosEnd", &PositionPropetiesAnim::SetPosEnd)
        .Method("SetAniamtionsCurve", &PositionPropetiesAnim::SetAniamtionsCurve);
    luabind::Class<ScalePropetiesAnim>("Tolvik.UITween.ScalePropetiesAnim")
        .Field("scaleEnabled", &ScalePropetiesAnim::scaleEnabled)
        .Field("TweenCurveEnterScale", &ScalePropetiesAnim::TweenCurveEnterScale)
        .Field("TweenCurveExitScale", &ScalePropetiesAnim::TweenCurveExitScale)
        .Field("StartScale", &ScalePropetiesAnim::StartScale)
        .Field("EndScale", &ScalePropetiesAnim::EndScale)
        .Method("SetScaleEnable", &ScalePropetiesAnim::SetScaleEnable)
        .Method("IsScaleEnabled", &ScalePropetiesAnim::IsScaleEnabled)
        .Method("SetAniamtionsCurve", &ScalePropetiesAnim::SetAniamtionsCurve);
    luabind::Class<RotationPropetiesAnim>("Tolvik.UITween.RotationPropetiesAnim")
        .Field("rotationEnabled", &RotationPropetiesAnim::rotationEnabled)
        .Field("TweenCurveEnterRot", &RotationPropetiesAnim::TweenCurveEnterRot)
        .Field("TweenCurveExitRot", &RotationPropetiesAnim::TweenCurveExitRot)
        .Field("StartRot", &RotationPropetiesAnim::StartRot)
        .Field("EndRot", &RotationPropetiesAnim::EndRot)
        .Method("SetRotationEnable", &RotationPropetiesAnim::SetRotationEnable)
        .Method("IsRotationEnabled", &RotationPropetiesAnim::IsRotationEnabled)
        .Method("SetAniamtionsCurve", &RotationPropetiesAnim::SetAniamtionsCurve);
    luabind::Class<FadePropetiesAnim>("Tolvik.UITween.FadePropetiesAnim")
        .Field("fadeInOutEnabled", &FadePropetiesAnim::fadeInOutEnabled)
        .Field("startFade", &FadePropetiesAnim::startFade)
        .Field("endFade", &FadePropetiesAnim::endFade)
        .Method("SetFadeEnable", &FadePropetiesAnim::SetFadeEnable)
        .Method("IsFadeEnabled", &FadePropetiesAnim::IsFadeEnabled)
        .Method("GetStartFadeValue", &FadePropetiesAnim::GetStartFadeValue)
        .Method("GetEndFadeValue", &FadePropetiesAnim::GetEndFadeValue)
        .Method("SetFadeValues", &FadePropetiesAnim::SetFadeValues);
    luabind::Class<MaskMenuBar>("Tolvik.UITween.MaskMenuBar")
        .Field("maskMenuBarEnabled", &MaskMenuBar::maskMenuBarEnabled)
        .Field("maskDegree", &MaskMenuBar::maskDegree)
        .Field("maskCallBcak", &MaskMenuBar::maskCallBcak)
        .Method("SetMaskMenuBarEnabled", &MaskMenuBar::SetMaskMenuBarEnabled)
        .Method("IsMaskMenuBarEnabled", &MaskMenuBar::IsMaskMenuBarEnabled)
        .Method("SetMaskDegree", &MaskMenuBar::SetMaskDegree)
        .Method("GetMaskDegree", &MaskMenuBar::GetMaskDegree)
        .Method("SetMaskCallBack", &MaskMenuBar::SetMaskCallBack)
        .Method("IsMaskCallBack", &MaskMenuBar::IsMaskCallBack);

    luabind::Class<AnimationParts>("Tolvik.UITween.AnimationParts")
        .Static("New",
                [](int state) {
                    return std::make_shared<AnimationParts>(static_cast<AnimationParts::State>(state));
                })
        .Field("PositionPropetiesAnim", &AnimationParts::PositionPropetiesAnim)
        .Field("ScalePropetiesAnim", &AnimationParts::ScalePropetiesAnim)
        .Field("RotationPropetiesAnim", &AnimationParts::RotationPropetiesAnim)
        .Field("FadePropetiesAnim", &AnimationParts::FadePropetiesAnim)
        .Field("MaskMenuPropeties", &AnimationParts::MaskMenuPropeties)
        .Field("UnscaledTimeAnimation", &AnimationParts::UnscaledTimeAnimation)
        .Field("SaveState", &AnimationParts::SaveState)
        .Field("AtomicAnimation", &AnimationParts::AtomicAnimation)
        .Field("MaskValue", &AnimationParts::MaskValue)
        .Field("MaskBackMode", &AnimationParts::MaskBackMode)
        .Field("ObjectState", &AnimationParts::ObjectState)
        .Field("EndState", &AnimationParts::EndState)
        .Field("CallCallback", &AnimationParts::CallCallback)
        .Field("animationDuration", &AnimationParts::animationDuration)
        .Method("IsObjectOpened", &AnimationParts::IsObjectOpened)
        .Method("ChangeStatus", &AnimationParts::ChangeStatus)
        .Method("SetAniamtioDuration", &AnimationParts::SetAniamtioDuration)
        .Method("GetAnimationDuration", &AnimationParts::GetAnimationDuration)
        .Method("SetStatus", &AnimationParts::SetStatus);

    luabind::Class<CurrentAnimation>("Tolvik.UITween.CurrentAnimation")
        .Field("animationPart", &CurrentAnimation::animationPart)
        .Field("counterTween", &CurrentAnimation::counterTween)
        .Field("AnimationStates", &CurrentAnimation::AnimationStates)
        .Method("IsObjectOpened", &CurrentAnimation::IsObjectOpened)
        .Method("SetStatus", &CurrentAnimation::SetStatus)
        .Method("GetAnimationDuration", &CurrentAnimation::GetAnimationDuration)
        .Method("SetAniamtioDuration", &CurrentAnimation::SetAniamtioDuration);

    luabind::Class<EasyTween>("Tolvik.UITween.EasyTween")
        .Field("rectTransform", &EasyTween::rectTransform)
        .Field("canvasGroupObj", &EasyTween::canvasGroupObj)
        .Field("animationParts", &EasyTween::animationParts)
        .Method("OpenCloseObjectAnimation", &EasyTween::OpenCloseObjectAnimation)
        .Method("IsObjectOpened", &EasyTween::IsObjectOpened)
        .Method("SetUnscaledTimeAnimation", &EasyTween::SetUnscaledTimeAnimation)
        .Method("SetAnimatioDuration", &EasyTween::SetAnimatioDuration)
        .Method("GetAnimationDuration", &EasyTween::GetAnimationDuration)
        .Method("SetAnimationCurve", &EasyTween::SetAnimationCurve)
        .Method("SetAnimationPosition", &EasyTween::SetAnimationPosition)
        .Method("SetAnimationScale", &EasyTween::SetAnimationScale)
        .Method("SetAnimationRotation", &EasyTween::SetAnimationRotation)
        .Method("SetFade", [](EasyTween& t) { t.SetFade(); })
        .Method("SetFade", [](EasyTween& t, bool overrideFade) { t.SetFade(overrideFade); })
        .Method("SetFadeStartEndValues", &EasyTween::SetFadeStartEndValues)
        .Method("SetAnimationProperties", &EasyTween::SetAnimationProperties)
        .Method("ChangeSetState", &EasyTween::ChangeSetState);
}

} // namespace Tolvik::UITween
