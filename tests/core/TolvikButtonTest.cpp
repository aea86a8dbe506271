/*
 * Tests a UI button that can shrink while it is held and play a sound on a click, followed by
 * small checks of logging and addition helpers. The tests send pointer events straight to the
 * button; scale changes show on its own transform, while sounds go through the manager and are
 * read from the audio source on the manager's object. Scale and sound have separate switches, both
 * off by default.
 */
#include "core/TolvikButton.h"

#include <gtest/gtest.h>

#include <climits>
#include <nlohmann/json.hpp>

#include "core/TolvikManager.h"
#include "core/TolvikTest.h"
#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/ObjectJson.h"
#include "engine/Transform.h"

namespace {

using engine::Vector3;
using Tolvik::TolvikButton;
using Tolvik::TolvikManager;

class TolvikButtonTest : public ::testing::Test {
protected:
    // Members are built in this order: the engine has to exist before the manager and the button's
    // object are created in it.
    engine::Engine engine;
    engine::LogCapture log;
    TolvikManager* hub = TolvikManager::Instance();
    TolvikButton* button = engine::GameObject::Create("Button")->AddComponent<TolvikButton>();
    engine::AudioClip click{"click", 0.1f};
    engine::PointerEventData left;

    const std::vector<engine::AudioSource::OneShot>& Played() {
        return hub->GetGameObject().GetComponent<engine::AudioSource>()->OneShots();
    }
    Vector3 Scale() { return button->GetTransform().localScale; }
};

TEST_F(TolvikButtonTest, DefaultsLeaveScaleAndSoundOff) {
    EXPECT_FALSE(button->scaleAnim);
    EXPECT_EQ(button->clickDownScale, (Vector3{0.95f, 0.95f, 0.95f}));
    EXPECT_EQ(button->normalScale, (Vector3{1, 1, 1}));
    EXPECT_FALSE(button->sound);
    EXPECT_EQ(button->clickEffect, nullptr);
    // A scale that is neither the pressed nor the normal one shows that nothing was written at
    // all.
    button->GetTransform().localScale = {2, 2, 2};
    button->OnPointerDown(left);
    button->OnPointerUp(left);
    button->OnPointerClick(left);
    EXPECT_EQ(Scale(), (Vector3{2, 2, 2}));
    EXPECT_TRUE(Played().empty());
}

TEST_F(TolvikButtonTest, ScalesDownWhilePressedAndBackOnRelease) {
    button->scaleAnim = true;
    button->clickDownScale = {0.8f, 0.7f, 1};
    button->normalScale = {1.1f, 1.1f, 1.1f};
    button->OnPointerDown(left);
    EXPECT_TRUE(button->IsPressed());
    EXPECT_EQ(Scale(), (Vector3{0.8f, 0.7f, 1}));
    button->OnPointerUp(left);
    EXPECT_FALSE(button->IsPressed());
    EXPECT_EQ(Scale(), (Vector3{1.1f, 1.1f, 1.1f}));
}

TEST_F(TolvikButtonTest, ClickPlaysTheEffectAtTheHubsButtonScaleAfterTheListeners) {
    button->sound = true;
    button->clickEffect = &click;
    hub->audioButtonScale = 0.4f;
    // 99 can't come from Played() here: it would remain if the listener did not run, whereas 1
    // would mean the sound came first.
    size_t playedWhenListenerRan = 99;
    button->onClick.AddListener([&] { playedWhenListenerRan = Played().size(); });
    button->OnPointerClick(left);
    ASSERT_EQ(Played().size(), 1u);
    EXPECT_EQ(Played()[0].clip.Get(), &click);
    EXPECT_EQ(Played()[0].volumeScale, 0.4f);
    EXPECT_EQ(playedWhenListenerRan, 0u);
}

TEST_F(TolvikButtonTest, OnlyALeftClickPlaysTheEffect) {
    button->sound = true;
    button->clickEffect = &click;
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    for (engine::PointerButton other : {engine::PointerButton::Right, engine::PointerButton::Middle}) {
        engine::PointerEventData e;
        e.button = other;
        button->OnPointerClick(e);
    }
    EXPECT_TRUE(Played().empty());
    EXPECT_EQ(clicks, 0);
    button->OnPointerClick(left);
    EXPECT_EQ(Played().size(), 1u);
    EXPECT_EQ(clicks, 1);
}

TEST_F(TolvikButtonTest, SilentWithoutAClipOrWithSoundOff) {
    button->sound = true;
    EXPECT_NO_THROW(button->OnPointerClick(left));
    button->sound = false;
    button->clickEffect = &click;
    button->OnPointerClick(left);
    EXPECT_TRUE(Played().empty());
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(TolvikButtonTest, ZeroButtonScaleSilencesClicksButNotOtherSounds) {
    button->sound = true;
    button->clickEffect = &click;
    // At zero or below, the manager's button scale drops the sound altogether, so no entry with
    // volume 0 appears in the list. A direct PlayOneShot takes its own volume and isn't affected.
    for (float scale : {0.0f, -1.0f}) {
        hub->audioButtonScale = scale;
        button->OnPointerClick(left);
    }
    EXPECT_TRUE(Played().empty());
    hub->PlayOneShot(&click, 0.5f);
    EXPECT_EQ(Played().size(), 1u);
}

TEST_F(TolvikButtonTest, BuiltFromATemplateWithItsFields) {
    // In these nested braces a list of name and value pairs becomes a JSON object; the extra pair
    // around the component makes an array with one entry.
    nlohmann::json doc = {{"name", "Template"},
                          {"components",
                           {{{"type", "Tolvik.TolvikButton"},
                             {"fields",
                              {{"scaleAnim", true},
                               {"clickDownScale", {0.5, 0.5, 0.5}},
                               {"sound", true},
                               {"interactable", false}}}}}}};
    engine::GameObject* object = engine::FromJson(doc);
    auto* built = object->GetComponent<TolvikButton>();
    ASSERT_NE(built, nullptr);
    EXPECT_TRUE(built->scaleAnim);
    EXPECT_TRUE(built->sound);
    EXPECT_FALSE(built->interactable);
    // The press still changes the scale, because that depends on scaleAnim and not on
    // interactable; just the pressed state is withheld.
    built->OnPointerDown(left);
    EXPECT_EQ(built->GetTransform().localScale, (Vector3{0.5f, 0.5f, 0.5f}));
    EXPECT_FALSE(built->IsPressed()); // not interactable
}

TEST(TolvikTestTest, SayHelloWritesAnInformationLine) {
    engine::Engine engine;
    engine::LogCapture log;
    TolvikTest::SayHello("hi");
    auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].type, engine::LogType::Log);
    EXPECT_EQ(entries[0].condition, "TolvikFramework: hi");
}

TEST(TolvikTestTest, AddTestIsThe32BitSum) {
    EXPECT_EQ(TolvikTest::AddTest(1, 2), 3);
    EXPECT_EQ(TolvikTest::AddTest(-5, 2), -3);
    // The sum wraps around: 2147483647 + 1 gives -2147483648. Signed overflow is undefined in C++,
    // so a plain int addition can't be relied on for this.
    EXPECT_EQ(TolvikTest::AddTest(INT_MAX, 1), INT_MIN);
    EXPECT_EQ(TolvikTest::AddTest(INT_MIN, -1), INT_MAX);
}

} // namespace
