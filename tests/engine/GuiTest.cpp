/*
 * Tests immediate-mode GUI drawing through GUIRecorder, which keeps the elements of the last pass
 * and feeds in simulated input. A Painter component runs the test's own draw function during
 * OnGUI, and Frame runs one engine frame. Input such as Press, Toggle, Drag or Scroll is queued
 * before a frame and taken by the matching control in the next pass. The tests then read the
 * recorded elements, the values returned to the draw function, and the log.
 */
#include "engine/GUI.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "engine/Component.h"
#include "engine/Debug.h"
#include "engine/Engine.h"

namespace {

using engine::GUI;
using engine::GUIElementKind;
using engine::GUILayout;
using engine::GUIRecorder;

// Draws whatever the test hands it.
class Painter : public engine::Component {
    ENGINE_OBJECT(Painter, "Tests.Painter", engine::Component)
public:
    std::function<void()> draw;
    void OnGUI() override {
        // Calling an empty std::function throws, so a painter with no draw function simply draws
        // nothing.
        if (draw) draw();
    }
};

class GuiTest : public ::testing::Test {
protected:
    engine::Engine engine;
    engine::LogCapture log;
    // Held as a plain pointer: the component belongs to the engine declared above, which must
    // exist before it is created.
    Painter* painter = engine::GameObject::Create("Painter")->AddComponent<Painter>();
    void Frame() { engine.RunFrame(0.016f); }
};

TEST_F(GuiTest, RecordsWhatOnePassDrewInOrder) {
    painter->draw = [] {
        engine::GUIStyle style;
        style.wordWrap = true;
        style.fontSize = 35;
        style.textColor = engine::Color::Red();
        GUI::setContentColor(engine::Color::Red());
        GUILayout::Label("first", style);
        // Each element records the colour in force when it is drawn, so the label keeps red and
        // the button after it gets white.
        GUI::setContentColor(engine::Color::White());
        GUILayout::BeginHorizontal();
        GUILayout::Button({"Go", "Start it."});
        GUILayout::Toggle(true, "Fast", GUILayout::ExpandWidth(false));
        GUILayout::EndHorizontal();
        GUI::Label({20, 15, 125, 40}, "fixed");
    };
    Frame();
    const auto& pass = GUIRecorder::LastPass();
    // Group begins and ends are recorded as elements too: label, begin, button, toggle, end,
    // label.
    ASSERT_EQ(pass.size(), 6u);
    EXPECT_EQ(GUIRecorder::LastPassFrame(), 1);
    EXPECT_EQ(pass[0].kind, GUIElementKind::Label);
    EXPECT_EQ(pass[0].text, "first");
    EXPECT_TRUE(pass[0].style.wordWrap);
    EXPECT_EQ(pass[0].style.fontSize, 35);
    EXPECT_EQ(pass[0].style.textColor, engine::Color::Red());
    EXPECT_EQ(pass[0].contentColor, engine::Color::Red());
    // Controls placed by GUILayout have no rectangle of their own in the record, while GUI::Label
    // stores the one it was given.
    EXPECT_FALSE(pass[0].rect.has_value());
    EXPECT_EQ(pass[1].kind, GUIElementKind::BeginHorizontal);
    EXPECT_EQ(pass[2].kind, GUIElementKind::Button);
    EXPECT_EQ(pass[2].tooltip, "Start it.");
    EXPECT_FALSE(pass[2].value);
    EXPECT_EQ(pass[2].contentColor, engine::Color::White());
    EXPECT_EQ(pass[3].kind, GUIElementKind::Toggle);
    EXPECT_TRUE(pass[3].value);
    EXPECT_EQ(pass[3].expandWidth, std::optional<bool>(false));
    EXPECT_EQ(pass[4].kind, GUIElementKind::EndHorizontal);
    EXPECT_EQ(pass[5].rect, std::optional<engine::Rect>(engine::Rect{20, 15, 125, 40}));
    EXPECT_EQ(GUIRecorder::Labels(), (std::vector<std::string>{"first", "fixed"}));
}

TEST_F(GuiTest, EachFrameIsItsOwnPass) {
    int frame = 0;
    painter->draw = [&] {
        if (++frame == 1) GUILayout::Label("once");
    };
    Frame();
    EXPECT_EQ(GUIRecorder::Labels().size(), 1u);
    Frame();
    // The second pass draws nothing, and the record is empty instead of keeping the label from
    // frame 1.
    EXPECT_TRUE(GUIRecorder::LastPass().empty());
    EXPECT_EQ(GUIRecorder::LastPassFrame(), 2);
}

TEST_F(GuiTest, PressedButtonReportsOnceInTheNextPass) {
    int presses = 0;
    painter->draw = [&] {
        if (GUILayout::Button("Other")) ADD_FAILURE() << "wrong button";
        if (GUILayout::Button("Clear")) ++presses;
    };
    GUIRecorder::Press("Clear");
    Frame();
    EXPECT_EQ(presses, 1);
    // Index 1 is "Clear", the second button in drawing order. The record shows the press in that
    // pass, and the next frame does not count it again.
    EXPECT_TRUE(GUIRecorder::Find(GUIElementKind::Button)[1].value);
    Frame();
    EXPECT_EQ(presses, 1);
}

TEST_F(GuiTest, InputNoControlTakesIsDroppedAfterOnePass) {
    int presses = 0;
    bool show = false;
    painter->draw = [&] {
        if (show && GUILayout::Button("Later")) ++presses;
    };
    GUIRecorder::Press("Later");
    // No button is drawn in this pass, so the queued press expires here and cannot reach the
    // button that appears in the next one.
    Frame();
    show = true;
    Frame();
    EXPECT_EQ(presses, 0);
}

TEST_F(GuiTest, ToggleFlipsWhenClicked) {
    bool value = false;
    // The toggle keeps no state itself: the caller passes the old value in and stores the returned
    // one. Over the four frames the value goes false, true, true, false, changing only where a
    // click was queued.
    painter->draw = [&] { value = GUILayout::Toggle(value, {"Collapse", "Hide repeated messages."}); };
    Frame();
    EXPECT_FALSE(value);
    GUIRecorder::Toggle("Collapse");
    Frame();
    EXPECT_TRUE(value);
    EXPECT_TRUE(GUIRecorder::Find(GUIElementKind::Toggle)[0].value);
    Frame();
    EXPECT_TRUE(value);
    GUIRecorder::Toggle("Collapse");
    Frame();
    EXPECT_FALSE(value);
}

TEST_F(GuiTest, WindowIsDraggedOnlyByItsDragArea) {
    engine::Rect rect{20, 20, 400, 300};
    painter->draw = [&] {
        rect = GUI::Window(
            9, rect,
            [](int id) {
                EXPECT_EQ(id, 9);
                GUILayout::Label("inside");
                GUI::DragWindow({0, 0, 10000, 20});
            },
            "Title");
        GUILayout::Label("outside");
    };
    struct Case {
        engine::Vector2 grab;
        bool moves;
    };
    // The grab point is relative to the window, which is 400 wide with a drag strip 20 high. (10,
    // 10) and (390, 5) lie in the strip, (10, 25) lies below it, and (450, 5) is within the
    // 10000-wide drag area but outside the window, so it does not count.
    for (Case c :
         {Case{{10, 10}, true}, Case{{390, 5}, true}, Case{{10, 25}, false}, Case{{450, 5}, false}}) {
        // The window moves from case to case, so the expectation starts from its current place:
        // (20, 20) goes to (50, 15), then (80, 10), and stays there for the last two.
        engine::Rect before = rect;
        GUIRecorder::Drag(9, {30, -5}, c.grab);
        Frame();
        engine::Rect expected = c.moves ? engine::Rect{before.x + 30, before.y - 5, 400, 300} : before;
        EXPECT_EQ(rect, expected) << c.grab.x << "," << c.grab.y;
    }
    auto window = GUIRecorder::FindWindow(9);
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(window->text, "Title");
    EXPECT_EQ(window->rect, std::optional<engine::Rect>(rect));
    EXPECT_EQ(GUIRecorder::Labels(9), std::vector<std::string>{"inside"});
    // The id -1 stands for elements drawn outside any window.
    EXPECT_EQ(GUIRecorder::Labels(-1), std::vector<std::string>{"outside"});
    EXPECT_EQ(GUIRecorder::Find(GUIElementKind::DragWindow, 9)[0].rect,
              std::optional<engine::Rect>(engine::Rect{0, 0, 10000, 20}));
}

TEST_F(GuiTest, DragOfAnotherWindowDoesNotMoveThisOne) {
    engine::Rect rect{0, 0, 100, 100};
    painter->draw = [&] {
        rect = GUI::Window(
            1, rect,
            [](int) {
                GUI::DragWindow({0, 0, 100, 20});
            },
            "A");
    };
    // The drag is queued for window 2 while only window 1 is drawn, so no window takes it.
    GUIRecorder::Drag(2, {50, 50});
    Frame();
    EXPECT_EQ(rect, (engine::Rect{0, 0, 100, 100}));
}

TEST_F(GuiTest, ScrollViewKeepsItsPositionUntilThePlayerScrolls) {
    engine::Vector2 first, second{0, 7};
    painter->draw = [&] {
        first = GUILayout::BeginScrollView(first);
        GUILayout::EndScrollView();
        second = GUILayout::BeginScrollView(second);
        GUILayout::EndScrollView();
    };
    Frame();
    EXPECT_EQ(first, (engine::Vector2{0, 0}));
    // The second argument picks the scroll view by drawing order, counted from 0. The vector is
    // the new position, not a distance: the second view goes from 7 to 120, not 127.
    GUIRecorder::Scroll({0, 120}, 1);
    Frame();
    EXPECT_EQ(first, (engine::Vector2{0, 0}));
    EXPECT_EQ(second, (engine::Vector2{0, 120}));
    // With no input the view returns the position passed to it, so the caller's variable carries
    // it from frame to frame.
    Frame();
    EXPECT_EQ(second, (engine::Vector2{0, 120}));
    EXPECT_EQ(GUIRecorder::Find(GUIElementKind::BeginScrollView)[1].scrollPosition,
              (engine::Vector2{0, 120}));
}

TEST_F(GuiTest, ContentColourCarriesOverBetweenPasses) {
    painter->draw = [] { GUILayout::Label("tinted"); };
    Frame();
    EXPECT_EQ(GUIRecorder::LastPass()[0].contentColor, engine::Color::White());
    // Sets the colour and draws nothing, so the yellow label in the next pass can only come from
    // state kept between passes.
    painter->draw = [] { GUI::setContentColor(engine::Color::Yellow()); };
    Frame();
    painter->draw = [] { GUILayout::Label("tinted"); };
    Frame();
    EXPECT_EQ(GUIRecorder::LastPass()[0].contentColor, engine::Color::Yellow());
}

TEST_F(GuiTest, DrawingOutsideTheGuiPassThrows) {
    painter->draw = [] { GUILayout::Label("ok"); };
    // A complete pass runs first, which shows that drawing is refused again once the pass is over,
    // not merely before the first one.
    Frame();
    EXPECT_THROW(GUILayout::Label("late"), std::logic_error);
}

TEST_F(GuiTest, UnbalancedGroupsAreReportedAndTheWindowStillCloses) {
    painter->draw = [] {
        // The window function leaves its group open. Closing the window drops that group, so the
        // EndHorizontal after it finds nothing to match and a second error is logged. The label in
        // between already counts as outside the window.
        GUI::Window(
            3, {0, 0, 10, 10}, [](int) { GUILayout::BeginHorizontal(); }, "W");
        GUILayout::Label("after");
        GUILayout::EndHorizontal();
    };
    Frame();
    EXPECT_EQ(log.Count(engine::LogType::Error, "window 3 was begun and not ended"), 1);
    EXPECT_EQ(log.Count(engine::LogType::Error, "EndHorizontal without a matching begin"), 1);
    EXPECT_EQ(GUIRecorder::Find(GUIElementKind::Label)[0].windowId, -1);
}

TEST_F(GuiTest, ExceptionInsideAWindowClosesItAndTheFrameGoesOn) {
    painter->draw = [] {
        // The exception leaves both the window function and the draw function and is logged once.
        // The window must not stay open, or the label of the next frame would be recorded under id
        // 4 instead of -1.
        GUI::Window(
            4, {0, 0, 10, 10}, [](int) { throw std::runtime_error("broken window"); }, "W");
    };
    Frame();
    EXPECT_EQ(log.Count(engine::LogType::Exception, "broken window"), 1);
    painter->draw = [] { GUILayout::Label("fine"); };
    Frame();
    EXPECT_EQ(GUIRecorder::Find(GUIElementKind::Label)[0].windowId, -1);
    // Cleaning up after the exception is not reported as an unbalanced group as well.
    EXPECT_EQ(log.Count(engine::LogType::Error, "GUI Error"), 0);
}

} // namespace

// A new engine starts with an empty record, not the previous engine's.
TEST(GuiRecorderLifetime, ANewEngineStartsWithAnEmptyRecord) {
    {
        engine::Engine first;
        auto* p = engine::GameObject::Create()->AddComponent<Painter>();
        p->draw = [] { GUILayout::Label("old"); };
        first.RunFrame(0.016f);
        EXPECT_EQ(GUIRecorder::Labels().size(), 1u);
    }
    // Built after the block has destroyed the first engine, so the two never overlap. The record
    // is empty both before its first frame and after a frame with no painter.
    engine::Engine second;
    EXPECT_TRUE(GUIRecorder::LastPass().empty());
    second.RunFrame(0.016f);
    EXPECT_TRUE(GUIRecorder::LastPass().empty());
}
