#include "ui/EasyTween.h"

#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Graphic.h"
#include "engine/Time.h"

#include <gtest/gtest.h>

namespace {

using Tolvik::UITween::AnimationParts;
using Tolvik::UITween::CurrentAnimation;
using Tolvik::UITween::EasyTween;

class EasyTweenTest : public ::testing::Test {
protected:
    engine::Engine engine;
    engine::LogCapture log;
    engine::GameObject* canvas = engine::GameObject::Create("Canvas");
    engine::GameObject* panel = nullptr;
    EasyTween* tween = nullptr;
    std::vector<std::string> events;

    void SetUp() override {
        canvas->AddComponent<engine::RectTransform>();
        panel = engine::GameObject::Create("Panel");
        panel->SetParent(canvas);
        panel->AddComponent<engine::RectTransform>();
        panel->AddComponent<engine::Image>();
        tween = panel->AddComponent<EasyTween>();
        tween->animationParts->IntroEvents->AddListener([this] { events.push_back("intro"); });
        tween->animationParts->ExitEvents->AddListener([this] { events.push_back("exit"); });
    }
    CurrentAnimation::States State() const { return tween->currentAnimationGoing->AnimationStates; }
    engine::RectTransform& Rect() const { return *tween->rectTransform; }
    // Runs frames until `n` late steps have run after the toggle; records events per step.
    void Steps(int n, float dt, std::vector<std::pair<int, std::string>>* log = nullptr) {
        for (int i = 1; i <= n; ++i) {
            size_t before = events.size();
            engine.RunFrame(dt);
            if (log)
                for (size_t k = before; k < events.size(); ++k)
                    log->emplace_back(i, events[k]);
        }
    }
};

TEST_F(EasyTweenTest, FirstToggleOpensBehindABlocker) {
    EXPECT_FALSE(tween->IsObjectOpened());
    ASSERT_TRUE(tween->canvasGroupObj);
    EXPECT_EQ(&tween->canvasGroupObj->GetGameObject(), canvas);
    tween->OpenCloseObjectAnimation();
    EXPECT_TRUE(tween->IsObjectOpened());
    EXPECT_FLOAT_EQ(tween->canvasGroupObj->alpha, 0);
    ASSERT_EQ(panel->GetChildren().size(), 1u);
    engine::GameObject* blocker = panel->GetChildren().back();
    EXPECT_EQ(blocker->GetName(), "maskBgToIntercept");
    EXPECT_EQ(blocker->GetComponent<engine::Image>()->color, (engine::Color{1, 1, 1, 0}));
    EXPECT_EQ(blocker->GetTransform().localScale, (engine::Vector3{100, 100, 100}));
    engine::Ref<engine::GameObject> ref(blocker);
    engine.RunFrame(0.05f);
    EXPECT_FLOAT_EQ(tween->canvasGroupObj->alpha, 1);
    for (int i = 0; i < 4; ++i)
        engine.RunFrame(0.05f);
    EXPECT_FALSE(ref); // gone after the animation's 0.2 s
}

TEST_F(EasyTweenTest, NonAtomicOpenTimeline) {
    tween->animationParts->CallCallback = AnimationParts::CallbackCall::START_C_START_O_END_C_END_O;
    tween->SetAnimatioDuration(1);
    tween->SetAnimationPosition({0, 0}, {100, 50}, nullptr, nullptr);
    tween->OpenCloseObjectAnimation();
    std::vector<std::pair<int, std::string>> seen;
    Steps(25, 0.035f, &seen);
    EXPECT_EQ(State(), CurrentAnimation::States::READY);
    Steps(1, 0.035f, &seen);
    EXPECT_EQ(State(), CurrentAnimation::States::ENDED); // step 26
    Steps(1, 0.035f, &seen);
    EXPECT_EQ(seen, (std::vector<std::pair<int, std::string>>{{1, "intro"}})); // fired in step 27
    Steps(2, 0.035f);
    EXPECT_GT(tween->currentAnimationGoing->counterTween, 1); // passed 1 in step 29
    EXPECT_LT(Rect().anchoredPosition.x, 100);
    Steps(1, 0.035f);
    EXPECT_EQ(State(), CurrentAnimation::States::FINALENDED);
    EXPECT_EQ(Rect().anchoredPosition, (engine::Vector2{100, 50}));
}

TEST_F(EasyTweenTest, AtomicOpenEndsAfterPassingOne) {
    tween->animationParts->CallCallback = AnimationParts::CallbackCall::START_C_START_O_END_C_END_O;
    tween->animationParts->AtomicAnimation = true;
    tween->SetAnimatioDuration(1);
    tween->OpenCloseObjectAnimation();
    Steps(29, 0.035f);
    EXPECT_EQ(State(), CurrentAnimation::States::READY);
    Steps(1, 0.035f);
    EXPECT_EQ(State(), CurrentAnimation::States::ENDED);
    EXPECT_TRUE(events.empty());
    Steps(1, 0.035f);
    EXPECT_EQ(State(), CurrentAnimation::States::FINALENDED);
    EXPECT_EQ(events, (std::vector<std::string>{"intro"}));
}

TEST_F(EasyTweenTest, FirstFrameAppliesTheStartValuesAndCurvesShapeTheMove) {
    tween->SetAnimationCurve({0, 0}, {200, 0}, "LEFT_TO_RIGHT", 1);
    tween->OpenCloseObjectAnimation();
    Rect().anchoredPosition = {-7, -7};
    engine.RunFrame(0.5f);
    EXPECT_EQ(Rect().anchoredPosition, (engine::Vector2{0, 0}));
    engine.RunFrame(0.5f); // progress 0.5 on the entry curve overshoots the middle
    float e = EasyTween::AnimationCureEntOrOut("ent")->Evaluate(0.5f);
    EXPECT_NEAR(e, 0.125f * 3.4f + 0.5f + 0.125f * 0.9f, 1e-6);
    EXPECT_FLOAT_EQ(Rect().anchoredPosition.x, 200 * e);
    EXPECT_NEAR(EasyTween::AnimationCureEntOrOut("out")->Evaluate(0.25f),
                (0.015625f - 0.125f + 0.25f) * -0.9f + (0.1875f - 0.03125f) + (0.015625f - 0.0625f) * 4.6f,
                1e-6);
    EXPECT_FLOAT_EQ(EasyTween::AnimationCureEntOrOut("other")->Evaluate(0.3f), 0.3f);
}

TEST_F(EasyTweenTest, SecondToggleClosesFromTheEndValues) {
    tween->SetAnimationPosition({0, 0}, {100, 0}, nullptr, nullptr);
    tween->SetAnimatioDuration(1);
    tween->OpenCloseObjectAnimation();
    engine.RunFrame(0.1f);
    engine.RunFrame(0.1f);
    tween->OpenCloseObjectAnimation();
    EXPECT_FALSE(tween->IsObjectOpened());
    EXPECT_EQ(panel->GetChildren().size(), 2u); // a second blocker
    engine.RunFrame(0.1f);
    EXPECT_FLOAT_EQ(Rect().anchoredPosition.x, 100);
}

struct EndCase {
    AnimationParts::EndTweenClose end;
    bool alive, active;
};

class EasyTweenEndTest : public EasyTweenTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EasyTweenEndTest, EndOfACloseActsOnThePanel) {
    // Unscaled animation under a paused clock: the delayed root clean-up never comes due.
    tween->animationParts->EndState = GetParam().end;
    tween->SetUnscaledTimeAnimation(true);
    engine.RunFrame(0.05f); // first-frame callback: the end handler is subscribed
    tween->ChangeSetState(true);
    engine::Time::setTimeScale(0);
    tween->OpenCloseObjectAnimation();
    engine::Ref<engine::GameObject> ref(panel);
    for (int i = 0; i < 8; ++i)
        engine.RunFrame(0.05f);
    EXPECT_EQ(static_cast<bool>(ref), GetParam().alive);
    if (ref) {
        EXPECT_EQ(panel->ActiveSelf(), GetParam().active);
    }
    engine::Time::setTimeScale(1);
}

INSTANTIATE_TEST_SUITE_P(EndStates, EasyTweenEndTest,
                         ::testing::Values(EndCase{AnimationParts::EndTweenClose::DEACTIVATE, true, false},
                                           EndCase{AnimationParts::EndTweenClose::DESTROY, false, false},
                                           EndCase{AnimationParts::EndTweenClose::NOTHING, true, true}));

TEST_F(EasyTweenTest, CloseDestroysThePanelsRootOnItsOwnTimer) {
    tween->animationParts->EndState = AnimationParts::EndTweenClose::NOTHING;
    tween->ChangeSetState(true);
    tween->OpenCloseObjectAnimation();
    engine::Ref<engine::GameObject> root(canvas);
    engine.RunFrame(0.1f);
    EXPECT_TRUE(root);
    engine.RunFrame(0.1f);
    EXPECT_FALSE(root);
}

TEST_F(EasyTweenTest, SaveStateReplaysTheOpen) {
    tween->animationParts->SaveState = true;
    tween->animationParts->CallCallback = AnimationParts::CallbackCall::START_O_START_C_END_O_END_C;
    for (int round = 0; round < 2; ++round) {
        tween->OpenCloseObjectAnimation();
        EXPECT_TRUE(tween->IsObjectOpened());
        for (int i = 0; i < 8; ++i)
            engine.RunFrame(0.05f);
        EXPECT_FALSE(tween->IsObjectOpened());
    }
    EXPECT_EQ(events, (std::vector<std::string>{"intro", "intro"}));
}

TEST_F(EasyTweenTest, TwoSchedulingsBeforeDeliveryCancelOut) {
    tween->animationParts->CallCallback = AnimationParts::CallbackCall::START_O_START_C_END_O_END_C;
    tween->OpenCloseObjectAnimation();
    tween->OpenCloseObjectAnimation();
    for (int i = 0; i < 3; ++i)
        engine.RunFrame(0.01f);
    EXPECT_TRUE(events.empty());
}

TEST_F(EasyTweenTest, AlphaWalkSkipsInactiveChildrenAndStopsAtTheBlocker) {
    auto child = [&](const char* name, bool active) {
        auto* g = engine::GameObject::Create(name);
        g->SetParent(panel);
        g->AddComponent<engine::RectTransform>();
        g->AddComponent<engine::Image>();
        g->SetActive(active);
        return g->GetComponent<engine::Image>();
    };
    auto* shown = child("Shown", true);
    auto* hidden = child("Hidden", false);
    tween->SetFade();
    tween->OpenCloseObjectAnimation();
    auto* late = child("AfterBlocker", true);
    engine.RunFrame(0.05f); // progress 0
    EXPECT_FLOAT_EQ(panel->GetComponent<engine::Image>()->color.a, 0);
    EXPECT_FLOAT_EQ(shown->color.a, 0);
    EXPECT_FLOAT_EQ(hidden->color.a, 1);
    EXPECT_FLOAT_EQ(late->color.a, 1);
    engine.RunFrame(0.05f); // progress 0.25
    EXPECT_FLOAT_EQ(shown->color.a, 0.25f);
}

TEST_F(EasyTweenTest, PresetsAndDurations) {
    tween->SetAnimationCurve({0.5f, 0.5f}, {1, 1}, "EASE_FADE_IN", 0);
    auto& parts = *tween->animationParts;
    EXPECT_FLOAT_EQ(parts.animationDuration, 0.01f);
    EXPECT_TRUE(parts.ScalePropetiesAnim->scaleEnabled);
    EXPECT_EQ(parts.ScalePropetiesAnim->StartScale, (engine::Vector3{0.5f, 0.5f, 0}));
    EXPECT_FALSE(parts.FadePropetiesAnim->fadeInOutEnabled);
    EXPECT_FALSE(parts.PositionPropetiesAnim->positionEnabled);
    tween->SetAnimationCurve({0, 0}, {1, 1}, "NONE", 0.3f);
    EXPECT_FLOAT_EQ(parts.animationDuration, 0.3f);
    tween->SetAnimationCurve({0, 0}, {1, 1}, "RIGHT_IN", 0.3f);
    EXPECT_TRUE(parts.PositionPropetiesAnim->positionEnabled);
    EXPECT_FLOAT_EQ(parts.PositionPropetiesAnim->TweenCurveEnterPos->Evaluate(0.4f), 0.4f);
    tween->SetAnimatioDuration(0);
    EXPECT_FLOAT_EQ(tween->GetAnimationDuration(), 0.2f);
    parts.SetAniamtioDuration(-1);
    EXPECT_FLOAT_EQ(parts.GetAnimationDuration(), 0.01f);
    tween->SetFade(false);
    EXPECT_TRUE(parts.FadePropetiesAnim->IsFadeEnabled());
    tween->SetAnimationRotation({10, 20}, {30, 40});
    EXPECT_EQ(parts.RotationPropetiesAnim->EndRot, (engine::Vector3{30, 40, 0}));
}

TEST_F(EasyTweenTest, FadeRangeRefusesAStartAboveTheEnd) {
    tween->SetFadeStartEndValues(0.2f, 0.8f);
    tween->SetFadeStartEndValues(0.9f, 0.1f);
    auto& fade = *tween->animationParts->FadePropetiesAnim;
    EXPECT_FLOAT_EQ(fade.GetStartFadeValue(), 0.2f);
    EXPECT_FLOAT_EQ(fade.GetEndFadeValue(), 0.8f);
    EXPECT_EQ(log.Count(engine::LogType::Error, "Fade start value"), 1);
}

TEST_F(EasyTweenTest, ReplacedSettingsPairWithANewRunningRecord) {
    auto parts = std::make_shared<AnimationParts>(AnimationParts::State::OPEN);
    tween->SetAnimationProperties(parts);
    EXPECT_EQ(tween->currentAnimationGoing->animationPart, parts);
    EXPECT_TRUE(tween->IsObjectOpened());
    EXPECT_FLOAT_EQ(tween->currentAnimationGoing->counterTween, 2);
    EXPECT_EQ(State(), CurrentAnimation::States::AWAKE);
}

} // namespace

#include "luabind/LuaEnvironment.h"

namespace {

TEST_F(EasyTweenTest, LuaDrivesTheTween) {
    luabind::LuaEnvironment env;
    env.Globals().Set("tween", tween);
    env.DoString(R"(
        local curve = Engine.AnimationCurve.New()
        curve:AddKey(0, 0, 1, 1)
        curve:AddKey(1, 1, 1, 1)
        tween:SetAnimationPosition(Engine.Vector2.New(0, 0), Engine.Vector2.New(40, 0), curve, curve)
        tween:SetAnimatioDuration(0.5)
        tween:SetFade()
        tween:OpenCloseObjectAnimation()
        opened = tween:IsObjectOpened()
        duration = tween:GetAnimationDuration()
        tween.animationParts.SaveState = true
    )");
    EXPECT_TRUE(env.Globals().Get<bool>("opened"));
    EXPECT_FLOAT_EQ(env.Globals().Get<float>("duration"), 0.5f);
    EXPECT_TRUE(tween->animationParts->SaveState);
    engine.RunFrame(0.25f);
    engine.RunFrame(0.25f);
    EXPECT_FLOAT_EQ(Rect().anchoredPosition.x, 20);
}

} // namespace
