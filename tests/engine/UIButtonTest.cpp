/*
 * These tests call a button's pointer handlers directly, with hand-made events, and check its
 * pressed state and its click listeners. Only the left button counts, and a click reaches the
 * listeners only while the button is active, enabled and interactable. Further tests change the
 * listener list in the middle of a click, let a listener throw, and check that a subclass can add
 * its own step after the base handling.
 */
#include "engine/UIButton.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Debug.h"
#include "engine/Engine.h"

namespace {

using engine::PointerButton;
using engine::PointerEventData;
using engine::UIButton;

PointerEventData Pointer(PointerButton button = PointerButton::Left) {
    PointerEventData e;
    e.button = button;
    return e;
}

// A subclass that adds its own step after the button's handling, the way a game button would.
class CountingButton : public UIButton {
    ENGINE_OBJECT(CountingButton, "EngineTest.CountingButton", UIButton)
public:
    std::vector<std::string> seen;
    // The base handler goes first so that IsPressed already reflects this event; called the other
    // way round, the log would read "down:not pressed".
    void OnPointerDown(PointerEventData& e) override {
        UIButton::OnPointerDown(e);
        seen.push_back(IsPressed() ? "down:pressed" : "down:not pressed");
    }
    void OnPointerClick(PointerEventData& e) override {
        UIButton::OnPointerClick(e);
        seen.push_back("click");
    }
};

class UIButtonTest : public ::testing::Test {
protected:
    engine::Engine engine;
    engine::LogCapture log;
    // Needs the engine above it to exist already, so the order of these members matters.
    UIButton* button = engine::GameObject::Create("Button")->AddComponent<UIButton>();
    void Down(PointerButton b = PointerButton::Left) {
        // The handlers take the event by non-const reference, so it has to be a named local and
        // not a temporary.
        auto e = Pointer(b);
        button->OnPointerDown(e);
    }
    void Up(PointerButton b = PointerButton::Left) {
        auto e = Pointer(b);
        button->OnPointerUp(e);
    }
    void Click(PointerButton b = PointerButton::Left) {
        auto e = Pointer(b);
        button->OnPointerClick(e);
    }
};

TEST_F(UIButtonTest, PressedWhileTheLeftButtonIsHeldDown) {
    EXPECT_FALSE(button->IsPressed());
    Down(PointerButton::Right);
    EXPECT_FALSE(button->IsPressed());
    Down();
    EXPECT_TRUE(button->IsPressed());
    // Releasing a different button must not end a press made with the left one.
    Up(PointerButton::Middle);
    EXPECT_TRUE(button->IsPressed());
    Up();
    EXPECT_FALSE(button->IsPressed());
}

TEST_F(UIButtonTest, NotPressedWhileNotInteractableOrAfterItStopsRunning) {
    Down();
    button->interactable = false;
    EXPECT_FALSE(button->IsPressed());
    // Interactable only masks the press: the held state is kept underneath and shows again once
    // the flag returns. Deactivating the object, by contrast, drops it for good.
    button->interactable = true;
    EXPECT_TRUE(button->IsPressed());
    button->GetGameObject().SetActive(false);
    button->GetGameObject().SetActive(true);
    EXPECT_FALSE(button->IsPressed()); // the press was let go when it was deactivated
}

TEST_F(UIButtonTest, ClickCallsListenersInOrder) {
    std::vector<int> calls;
    button->onClick.AddListener([&] { calls.push_back(1); });
    // The returned id is the handle for removing this one listener; the others keep their order,
    // so the next click adds 1 and 3 to the earlier 1, 2, 3.
    int second = button->onClick.AddListener([&] { calls.push_back(2); });
    button->onClick.AddListener([&] { calls.push_back(3); });
    Click();
    // A right click adds nothing, which is why the list below holds a single round.
    Click(PointerButton::Right);
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 3}));
    button->onClick.RemoveListener(second);
    Click();
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 3, 1, 3}));
    button->onClick.RemoveAllListeners();
    Click();
    EXPECT_EQ(calls.size(), 5u);
}

TEST_F(UIButtonTest, ClicksAreIgnoredUnlessActiveEnabledAndInteractable) {
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    button->interactable = false;
    Click();
    button->interactable = true;
    button->SetEnabled(false);
    Click();
    button->SetEnabled(true);
    button->GetGameObject().SetActive(false);
    Click();
    button->GetGameObject().SetActive(true);
    Click();
    // Three clicks are refused, one for each condition switched off in turn, and only the last,
    // with all of them restored, counts.
    EXPECT_EQ(clicks, 1);
}

TEST_F(UIButtonTest, ListenersChangedDuringAClickTakeEffectNextClick) {
    std::vector<std::string> calls;
    // Declared before the listener and captured by reference, because the id is known only once
    // AddListener has returned, while the lambda reads it later, during the click.
    int selfRemoving = 0;
    selfRemoving = button->onClick.AddListener([&] {
        calls.push_back("a");
        button->onClick.RemoveListener(selfRemoving);
        button->onClick.AddListener([&] { calls.push_back("added"); });
    });
    button->onClick.AddListener([&] { calls.push_back("b"); });
    Click();
    // The first click works through the listeners present when it began: b still runs although a
    // removed itself, and the new one waits. The second click runs b and then added.
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));
    Click();
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "b", "added"}));
}

TEST_F(UIButtonTest, AThrowingListenerIsLoggedAndTheOthersStillRun) {
    int after = 0;
    button->onClick.AddListener([] { throw std::runtime_error("listener broke"); });
    button->onClick.AddListener([&] { ++after; });
    // The exception must stay inside the click: it ends up in the log, and the listener after it
    // is still called.
    EXPECT_NO_THROW(Click());
    EXPECT_EQ(after, 1);
    EXPECT_EQ(log.Count(engine::LogType::Exception, "listener broke"), 1);
}

TEST(UIButtonSubclassTest, ASubclassRunsAfterTheButtonsOwnHandling) {
    engine::Engine engine;
    auto* button = engine::GameObject::Create("Counting")->AddComponent<CountingButton>();
    int clicks = 0;
    button->onClick.AddListener([&] {
        ++clicks;
        button->seen.push_back("listener");
    });
    auto e = Pointer();
    button->OnPointerDown(e);
    button->OnPointerClick(e);
    // The listener comes before "click" because the base handler invokes onClick, and the subclass
    // logs only after that returns.
    EXPECT_EQ(button->seen, (std::vector<std::string>{"down:pressed", "listener", "click"}));
    // Reached through the handler interface the event system uses.
    engine::IPointerClickHandler* handler = button;
    // A call through the interface must reach the subclass override and still run the listeners,
    // which brings the count to 2.
    handler->OnPointerClick(e);
    EXPECT_EQ(clicks, 2);
    EXPECT_TRUE(engine::Cast<UIButton>(button) != nullptr);
}

} // namespace
