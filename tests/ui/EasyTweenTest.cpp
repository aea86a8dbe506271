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

using Timeline = std::vector<std::pair<int, std::string>>;

struct CallbackCase {
    AnimationParts::CallbackCall mode;
    Timeline open, close; // late step after the toggle, event
};

class EasyTweenCallbackTest : public EasyTweenTest, public ::testing::WithParamInterface<CallbackCase> {};

// Quarter steps of a 0.25 s animation: the progress passes 0.9 in step 4 and 1 in step 5. An event
// scheduled at the start fires in step 2, one scheduled at the end in step 5.
TEST_P(EasyTweenCallbackTest, EventsFireAtTheStartOrTheEndAsConfigured) {
    tween->animationParts->CallCallback = GetParam().mode;
    tween->SetUnscaledTimeAnimation(true);
    tween->SetAnimatioDuration(0.25f);
    engine::Time::setTimeScale(0); // the delayed clean-up of the panel's root never comes due
    Timeline open, close;
    tween->OpenCloseObjectAnimation();
    Steps(6, 0.0625f, &open);
    EXPECT_EQ(State(), CurrentAnimation::States::FINALENDED);
    tween->OpenCloseObjectAnimation();
    Steps(6, 0.0625f, &close);
    engine::Time::setTimeScale(1);
    EXPECT_EQ(open, GetParam().open);
    EXPECT_EQ(close, GetParam().close);
}

using Call = AnimationParts::CallbackCall;
INSTANTIATE_TEST_SUITE_P(
    Modes, EasyTweenCallbackTest,
    ::testing::Values(CallbackCase{Call::START_C_START_O_END_C_END_O, {{5, "intro"}}, {{5, "exit"}}},
                      CallbackCase{Call::START_O_START_C_END_O_END_C, {{2, "intro"}}, {{2, "exit"}}},
                      CallbackCase{Call::START_O_START_C_END_C_END_O, {{2, "intro"}}, {{5, "exit"}}},
                      CallbackCase{Call::START_C_START_O_END_O_END_C, {{5, "intro"}}, {{2, "exit"}}},
                      CallbackCase{Call::NOTHING, {}, {}}));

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

#include "engine/ObjectJson.h"
#include "luabind/LuaEnvironment.h"

#include <nlohmann/json.hpp>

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

TEST_F(EasyTweenTest, SettingsEmptiedFromLuaRaiseInsteadOfCrashing) {
    luabind::LuaEnvironment env;
    env.Globals().Set("tween", tween);
    for (const char* script :
         {"tween.animationParts.PositionPropetiesAnim = nil; tween:OpenCloseObjectAnimation()",
          "tween.animationParts.FadePropetiesAnim = nil; tween:SetFade()",
          "tween:SetAnimationProperties(nil); return tween:IsObjectOpened()",
          "tween.animationParts = nil; tween:OpenCloseObjectAnimation()",
          "tween.animationParts = nil; tween:SetAnimationCurve(Engine.Vector2.New(0, 0), "
          "Engine.Vector2.New(1, 1), 'EASE_IN', 1)"}) {
        tween->SetAnimationProperties(std::make_shared<AnimationParts>());
        env.Globals().Set("script", std::string(script));
        env.DoString("ok, err = pcall(load(script))");
        EXPECT_FALSE(env.Globals().Get<bool>("ok")) << script;
        EXPECT_NE(env.Globals().Get<std::string>("err").find("Object reference not set"), std::string::npos)
            << script;
        engine.RunFrame(0.05f);
    }
    EXPECT_EQ(log.Count(engine::LogType::Exception), 0);
    EXPECT_TRUE(panel->GetChildren().empty()) << "no input blocker was left behind";
}

} // namespace

namespace {

// A panel under a canvas as a scene or a bundle template brings it, with its tween's settings.
nlohmann::json PanelDocument() {
    nlohmann::json parts = {
        {"PositionPropetiesAnim",
         {{"positionEnabled", true},
          {"TweenCurveEnterPos", {{0, 0, 2, 2}, {1, 1, 0, 0}}},
          {"TweenCurveExitPos", nullptr},
          {"StartPos", {0, 0, 0}},
          {"EndPos", {80, 40, 0}}}},
        {"FadePropetiesAnim", {{"fadeInOutEnabled", true}, {"startFade", 0.2}, {"endFade", 0.6}}},
        {"MaskMenuPropeties", {{"maskDegree", 0.3}}},
        {"UnscaledTimeAnimation", true},
        {"AtomicAnimation", false},
        {"MaskValue", 0.5},
        {"ObjectState", 1},
        {"EndState", 0},
        {"CallCallback", 1},
        {"animationDuration", 0.5}};
    nlohmann::json panel = {
        {"name", "Panel"},
        {"components",
         {{{"type", "Engine.RectTransform"}},
          {{"type", "Engine.Image"}},
          {{"type", "Tolvik.UITween.EasyTween"}, {"fields", {{"animationParts", parts}}}}}}};
    return {{"name", "Canvas"}, {"components", {{{"type", "Engine.RectTransform"}}}}, {"children", {panel}}};
}

TEST_F(EasyTweenTest, SettingsComeFromTheTemplateAndSurviveACloneAndTheJsonForm) {
    engine::GameObject* loadedCanvas = engine::FromJson(PanelDocument());
    engine::GameObject* loaded = loadedCanvas->GetChildren().at(0);
    engine::GameObject* cloned = engine::Instantiate(*loaded, &loadedCanvas->GetTransform());
    engine::GameObject* rewritten = engine::FromJson(engine::ToJson(*loadedCanvas))->GetChildren().at(0);
    std::vector<std::shared_ptr<AnimationParts>> seen;
    for (engine::GameObject* panelObject : {loaded, cloned, rewritten}) {
        auto* t = panelObject->GetComponent<EasyTween>();
        const AnimationParts& parts = *t->animationParts;
        EXPECT_EQ(t->currentAnimationGoing->animationPart, t->animationParts) << "the running record pairs";
        EXPECT_FLOAT_EQ(t->GetAnimationDuration(), 0.5f);
        EXPECT_TRUE(parts.UnscaledTimeAnimation);
        EXPECT_FLOAT_EQ(parts.MaskValue, 0.5f);
        EXPECT_EQ(parts.EndState, AnimationParts::EndTweenClose::DEACTIVATE);
        EXPECT_EQ(parts.CallCallback, AnimationParts::CallbackCall::START_O_START_C_END_O_END_C);
        EXPECT_FLOAT_EQ(parts.MaskMenuPropeties->maskDegree, 0.3f);
        EXPECT_FALSE(parts.MaskMenuPropeties->maskMenuBarEnabled);
        EXPECT_FLOAT_EQ(parts.FadePropetiesAnim->GetEndFadeValue(), 0.6f);
        EXPECT_FALSE(parts.ScalePropetiesAnim->scaleEnabled);
        const auto& position = *parts.PositionPropetiesAnim;
        EXPECT_EQ(position.EndPos, (engine::Vector3{80, 40, 0}));
        ASSERT_TRUE(position.TweenCurveEnterPos);
        EXPECT_FLOAT_EQ(position.TweenCurveEnterPos->Evaluate(0.5f), 0.75f);
        EXPECT_FALSE(position.TweenCurveExitPos);
        ASSERT_TRUE(parts.IntroEvents) << "events are the tween's own, never read from a document";
        for (const auto& other : seen) {
            EXPECT_NE(other, t->animationParts) << "a clone has its own settings record";
            EXPECT_NE(other->PositionPropetiesAnim->TweenCurveEnterPos, position.TweenCurveEnterPos);
        }
        seen.push_back(t->animationParts);
    }

    // The clone animates with its own settings and its close ends as they say.
    auto* t = cloned->GetComponent<EasyTween>();
    int intro = 0;
    t->animationParts->IntroEvents->AddListener([&] { ++intro; });
    engine::Time::setTimeScale(0); // unscaled animation; the delayed root clean-up never comes due
    t->OpenCloseObjectAnimation();
    for (int i = 0; i < 4; ++i)
        engine.RunFrame(0.125f);
    EXPECT_FLOAT_EQ(t->rectTransform->anchoredPosition.x, 80 * 0.9375f); // progress 0.75 on the enter curve
    for (int i = 0; i < 3; ++i)
        engine.RunFrame(0.125f);
    EXPECT_EQ(t->rectTransform->anchoredPosition, (engine::Vector2{80, 40}));
    EXPECT_EQ(intro, 1);
    t->OpenCloseObjectAnimation();
    for (int i = 0; i < 7; ++i)
        engine.RunFrame(0.125f);
    engine::Time::setTimeScale(1);
    EXPECT_FALSE(cloned->ActiveSelf());
    EXPECT_TRUE(loaded->ActiveSelf());
}

TEST_F(EasyTweenTest, BadSettingsInADocumentAreRefused) {
    for (const char* bad : {R"({"animationDuration": "long"})", R"({"NoSuchSetting": 1})",
                            R"({"PositionPropetiesAnim": {"TweenCurveEnterPos": [[0, 0, 1]]}})",
                            R"({"FadePropetiesAnim": 3})"}) {
        nlohmann::json doc = PanelDocument();
        doc["children"][0]["components"][2]["fields"]["animationParts"] = nlohmann::json::parse(bad);
        EXPECT_THROW(engine::FromJson(doc), engine::ObjectJsonError) << bad;
    }
}

} // namespace
