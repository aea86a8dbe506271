/*
 * Tests an on-screen console that collects serious log messages and draws them in a window. A
 * message reaches it through the engine's log hook or AddMessage, passes a filter on its level and
 * on the ignore list, and is stored; an accepted message also makes the window visible. Drawing
 * and user input happen when a frame runs, so the tests log or queue a press, run a frame and then
 * read what the recorder saw. The last tests place further consoles during teardown and check that
 * they are destroyed along with their log hooks.
 */
#include "core/TolvikConsole.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/TolvikManager.h"
#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/GUI.h"

namespace {

using engine::GUIElementKind;
using engine::GUIRecorder;
using engine::LogType;
using Tolvik::TolvikConsole;

engine::Engine::Config Phone() {
    engine::Engine::Config config;
    // The console's window leaves 20 units free on each side, so this screen gives 1080 - 40 =
    // 1040 by 1920 - 40 = 1880.
    config.screenWidth = 1080;
    config.screenHeight = 1920;
    return config;
}

class Thrower : public engine::Component {
    ENGINE_OBJECT(Thrower, "Tests.Thrower", engine::Component)
public:
    void Update() override { throw std::runtime_error("update failed"); }
};

// Puts a console of its own on a new object from its destroy callback.
class PlacesConsoleOnDestroy : public engine::Component {
    ENGINE_OBJECT(PlacesConsoleOnDestroy, "Tests.PlacesConsoleOnDestroy", engine::Component)
public:
    // Static, because the component that fills it is destroyed before the test looks. IsSet()
    // stays true after the target has died, which proves that a console was really placed.
    static inline engine::Ref<TolvikConsole> placed;
    void OnDestroy() override {
        placed = engine::GameObject::Create("Placed")->AddComponent<TolvikConsole>();
    }
};

// From its disable callback, puts a console on a new object under its own object's first child,
// which is still active at that moment.
class PlacesConsoleUnderChildOnDisable : public engine::Component {
    ENGINE_OBJECT(PlacesConsoleUnderChildOnDisable, "Tests.PlacesConsoleUnderChildOnDisable",
                  engine::Component)
public:
    static inline engine::Ref<TolvikConsole> placed;
    void OnDisable() override {
        auto* object = engine::GameObject::Create("Placed");
        // front() requires that the object has a child, so a test must attach one before the
        // component is disabled.
        object->SetParent(GetGameObject().GetChildren().front());
        placed = object->AddComponent<TolvikConsole>();
    }
};

class TolvikConsoleTest : public ::testing::Test {
protected:
    // Built before the console, which takes its window size from the screen when it is
    // constructed.
    engine::Engine engine{Phone()};
    TolvikConsole* console = TolvikConsole::Instance();
    void Frame() { engine.RunFrame(0.016f); }
    // Returns the labels of the drawn window, so a message logged since the last frame is not in
    // it yet.
    std::vector<std::string> Shown() { return GUIRecorder::Labels(TolvikConsole::kWindowId); }
    bool WindowDrawn() { return GUIRecorder::FindWindow(TolvikConsole::kWindowId).has_value(); }
};

TEST_F(TolvikConsoleTest, OnlyErrorAssertAndExceptionOpenTheWindow) {
    struct Case {
        LogType type;
        bool shows;
    };
    for (Case c : {Case{LogType::Log, false}, Case{LogType::Warning, false}, Case{LogType::Error, true},
                   Case{LogType::Assert, true}, Case{LogType::Exception, true}}) {
        // The press gets a frame of its own before the message is written, so that a list left by
        // the previous case is emptied and the window hidden first.
        GUIRecorder::Press("Clear");
        Frame();
        engine::Debug::Write(c.type, "message", "");
        Frame();
        EXPECT_EQ(console->IsVisible(), c.shows) << engine::LogTypeName(c.type);
        EXPECT_EQ(WindowDrawn(), c.shows) << engine::LogTypeName(c.type);
        EXPECT_EQ(console->Logs().size(), c.shows ? 1u : 0u);
    }
}

TEST_F(TolvikConsoleTest, HiddenUntilTheFirstAcceptedMessage) {
    Frame();
    EXPECT_FALSE(WindowDrawn());
    EXPECT_TRUE(GUIRecorder::LastPass().empty());
}

TEST_F(TolvikConsoleTest, DrawsTheWindowWithMessagesToolbarAndDragArea) {
    engine::Debug::LogError("boom");
    engine::Debug::Write(LogType::Exception, "thrown", "at somewhere");
    Frame();
    auto window = GUIRecorder::FindWindow(TolvikConsole::kWindowId);
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(window->text, "Console");
    EXPECT_EQ(window->rect, std::optional<engine::Rect>(engine::Rect{20, 20, 1040, 1880}));
    EXPECT_EQ(Shown(), (std::vector<std::string>{"boom", "thrown"})); // the message, not the stack trace

    auto labels = GUIRecorder::Find(GUIElementKind::Label, TolvikConsole::kWindowId);
    engine::Color red{1, 0, 0, 1}, exceptionColour{60, 200, 200, 1};
    EXPECT_EQ(labels[0].contentColor, red);
    EXPECT_EQ(labels[0].style.textColor, red);
    EXPECT_TRUE(labels[0].style.wordWrap);
    EXPECT_EQ(labels[0].style.fontSize, 35);
    EXPECT_EQ(labels[1].contentColor, exceptionColour);
    EXPECT_EQ(labels[1].style.textColor, exceptionColour);

    auto button = GUIRecorder::Find(GUIElementKind::Button, TolvikConsole::kWindowId);
    ASSERT_EQ(button.size(), 1u);
    EXPECT_EQ(button[0].text, "Clear");
    EXPECT_EQ(button[0].tooltip, "Clear the contents of the console.");
    EXPECT_EQ(button[0].contentColor, engine::Color::White());
    auto toggle = GUIRecorder::Find(GUIElementKind::Toggle, TolvikConsole::kWindowId);
    ASSERT_EQ(toggle.size(), 1u);
    EXPECT_EQ(toggle[0].text, "Collapse");
    EXPECT_EQ(toggle[0].tooltip, "Hide repeated messages.");
    EXPECT_EQ(toggle[0].expandWidth, std::optional<bool>(false));
    EXPECT_EQ(GUIRecorder::Find(GUIElementKind::BeginHorizontal, TolvikConsole::kWindowId).size(), 1u);
    auto drag = GUIRecorder::Find(GUIElementKind::DragWindow, TolvikConsole::kWindowId);
    ASSERT_EQ(drag.size(), 1u);
    // The strip is 20 high; its width of 10000 goes far past the window's 1040, so the title bar
    // can be grabbed along its whole length.
    EXPECT_EQ(drag[0].rect, std::optional<engine::Rect>(engine::Rect{0, 0, 10000, 20}));
}

TEST_F(TolvikConsoleTest, AssertIsWhiteAndTheContentColourIsResetAfterTheList) {
    console->AddMessage("checked", "", LogType::Assert);
    Frame();
    auto labels = GUIRecorder::Find(GUIElementKind::Label, TolvikConsole::kWindowId);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].style.textColor, engine::Color::White());
    EXPECT_EQ(engine::GUI::contentColor(), engine::Color::White());
}

TEST_F(TolvikConsoleTest, IgnoreEntriesApplyToMessageAndStackTrace) {
    console->addIgnoreList("noise");
    console->addIgnoreList(std::vector<std::string>{"chatter", "hum"});
    engine::Debug::Write(LogType::Error, "some noise here", "");
    // The message alone would pass; the entry "chatter" is found inside the stack trace.
    engine::Debug::Write(LogType::Error, "plain", "at chatter.lua:3\nat main");
    engine::Debug::Write(LogType::Exception, "hum", "");
    EXPECT_FALSE(console->IsVisible());
    EXPECT_TRUE(console->Logs().empty());
    engine::Debug::Write(LogType::Error, "Noise", ""); // ordinal, case-sensitive
    EXPECT_EQ(console->Logs().size(), 1u);
    console->clearIgnoreList();
    engine::Debug::Write(LogType::Error, "noise", "");
    EXPECT_EQ(console->Logs().size(), 2u);
}

TEST_F(TolvikConsoleTest, AddMessageFiltersLikeTheLogHook) {
    console->addIgnoreList("skip");
    console->AddMessage("warn", "", LogType::Warning);
    console->AddMessage("skip me", "", LogType::Error);
    console->AddMessage("kept", "trace", LogType::Error);
    ASSERT_EQ(console->Logs().size(), 1u);
    EXPECT_EQ(console->Logs()[0], (TolvikConsole::Log{"kept", "trace", LogType::Error}));
}

TEST_F(TolvikConsoleTest, RestrictLogCountDropsTheOldest) {
    console->restrictLogCount = true;
    // 1001 messages against the starting limit of 1000: m0 is dropped and m1 becomes the oldest.
    for (int i = 0; i < 1001; ++i)
        console->AddMessage("m" + std::to_string(i), "", LogType::Error);
    ASSERT_EQ(console->Logs().size(), 1000u);
    EXPECT_EQ(console->Logs().front().message, "m1");
    EXPECT_EQ(console->Logs().back().message, "m1000");
    // The lower limit is applied when the next message is added: the list shrinks from 1001
    // entries to 2 at once, leaving m1000 and last.
    console->maxLogs = 2;
    console->AddMessage("last", "", LogType::Error);
    ASSERT_EQ(console->Logs().size(), 2u);
    EXPECT_EQ(console->Logs()[0].message, "m1000");
    console->maxLogs = -5; // keeps nothing rather than failing
    console->AddMessage("gone", "", LogType::Error);
    EXPECT_TRUE(console->Logs().empty());
}

TEST_F(TolvikConsoleTest, UnrestrictedListGrowsPastMaxLogs) {
    // restrictLogCount is off by default, and without it maxLogs has no effect.
    console->maxLogs = 3;
    for (int i = 0; i < 5; ++i)
        console->AddMessage("m", "", LogType::Error);
    EXPECT_EQ(console->Logs().size(), 5u);
}

TEST_F(TolvikConsoleTest, ClearHidesUntilTheNextError) {
    engine::Debug::LogError("first");
    engine::Debug::LogError("second");
    Frame();
    GUIRecorder::Press("Clear");
    Frame();
    EXPECT_FALSE(console->IsVisible());
    EXPECT_TRUE(console->Logs().empty());
    // The button is part of the window, so in the frame that handles the press the window has
    // already been started. Its absence is therefore checked one frame later.
    Frame();
    EXPECT_FALSE(WindowDrawn());
    engine::Debug::LogError("third");
    Frame();
    EXPECT_EQ(Shown(), std::vector<std::string>{"third"});
}

TEST_F(TolvikConsoleTest, CollapseHidesOnlyNeighbouringRepeats) {
    for (const char* m : {"A", "A", "B", "A"})
        engine::Debug::LogError(m);
    Frame();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"A", "A", "B", "A"}));
    GUIRecorder::Toggle("Collapse");
    // One frame takes the toggle and the next draws the list with the new value. The second A
    // repeats its neighbour and is left out; the last A follows B and stays.
    Frame();
    Frame();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"A", "B", "A"}));
    EXPECT_TRUE(GUIRecorder::Find(GUIElementKind::Toggle)[0].value);
    GUIRecorder::Toggle("Collapse");
    Frame();
    Frame();
    EXPECT_EQ(Shown().size(), 4u);
}

TEST_F(TolvikConsoleTest, CollapseComparesTheMessageTextOnly) {
    engine::Debug::Write(LogType::Error, "same", "trace 1");
    engine::Debug::Write(LogType::Exception, "same", "trace 2");
    GUIRecorder::Toggle("Collapse");
    Frame();
    Frame();
    EXPECT_EQ(Shown(), std::vector<std::string>{"same"});
}

TEST_F(TolvikConsoleTest, WindowIsDraggedByItsTitleBarAndStaysThere) {
    engine::Debug::LogError("boom");
    Frame();
    // The first pair is the movement, the second the starting point inside the window. Starting at
    // y = 10 hits the 20-high title strip, so the corner moves from 20, 20 to 120, 70; a start at
    // y = 300 misses it.
    GUIRecorder::Drag(TolvikConsole::kWindowId, {100, 50}, {500, 10});
    Frame();
    Frame();
    EXPECT_EQ(GUIRecorder::FindWindow(TolvikConsole::kWindowId)->rect,
              std::optional<engine::Rect>(engine::Rect{120, 70, 1040, 1880}));
    GUIRecorder::Drag(TolvikConsole::kWindowId, {100, 50}, {500, 300}); // below the title bar
    Frame();
    EXPECT_EQ(GUIRecorder::FindWindow(TolvikConsole::kWindowId)->rect->x, 120);
}

TEST_F(TolvikConsoleTest, ScrollPositionChangesOnlyWhenThePlayerScrolls) {
    engine::Debug::LogError("one");
    Frame();
    GUIRecorder::Scroll({0, 300});
    Frame();
    // A new message must not pull the view to the end of the list while the player is reading
    // further up.
    engine::Debug::LogError("two");
    Frame();
    EXPECT_EQ(GUIRecorder::Find(GUIElementKind::BeginScrollView)[0].scrollPosition,
              (engine::Vector2{0, 300}));
}

TEST_F(TolvikConsoleTest, WindowRectIsTakenFromTheScreenAtConstruction) {
    // A window computed from this size would be 760 by 560; the rectangle stays as it was fixed
    // under the fixture's 1080 by 1920.
    engine::Screen::SetResolution(800, 600);
    engine::Debug::LogError("boom");
    Frame();
    EXPECT_EQ(GUIRecorder::FindWindow(TolvikConsole::kWindowId)->rect,
              std::optional<engine::Rect>(engine::Rect{20, 20, 1040, 1880}));
}

TEST_F(TolvikConsoleTest, DestroyConsoleEndsItWithItsMessagesAndIgnoreList) {
    console->addIgnoreList("quiet");
    engine::Debug::LogError("boom");
    engine::Ref<TolvikConsole> old(console);
    console->DestroyConsole();
    Frame();
    EXPECT_EQ(old, nullptr);
    engine::Debug::LogError("after"); // no one listens now
    TolvikConsole* fresh = TolvikConsole::Instance();
    EXPECT_NE(fresh, old.Get());
    EXPECT_TRUE(fresh->Logs().empty());
    // The old console would have ignored this text; its arrival shows that the ignore list was not
    // carried over.
    engine::Debug::LogError("quiet please");
    EXPECT_EQ(fresh->Logs().size(), 1u);
}

TEST_F(TolvikConsoleTest, MessagesLoggedByTheFrameItselfArrive) {
    // An exception escaping a callback is written by the engine at exception level.
    engine::GameObject::Create()->AddComponent<Thrower>();
    // The exception thrown in Update is logged before the same frame draws its GUI, so one frame
    // is enough to see the label.
    Frame();
    ASSERT_EQ(console->Logs().size(), 1u);
    EXPECT_EQ(console->Logs()[0].type, LogType::Exception);
    EXPECT_EQ(Shown(), std::vector<std::string>{"update failed"});
}

TEST_F(TolvikConsoleTest, AnErrorLoggedByAnotherListenerIsShown) {
    // The nested error is logged while the warning is still being handed to the listeners, so the
    // console must accept a message in the middle of that. The warning itself is below its level
    // and is not kept.
    int id = engine::Debug::AddListener([](const std::string& message, const std::string&, LogType) {
        if (message == "outer") engine::Debug::LogError("from listener");
    });
    engine::Debug::LogWarning("outer");
    // Removed before the checks, because a failing ASSERT leaves the test at once and would skip
    // it.
    engine::Debug::RemoveListener(id);
    ASSERT_EQ(console->Logs().size(), 1u);
    EXPECT_EQ(console->Logs()[0].message, "from listener");
}

// A console placed on an object made while the old scene is torn down is destroyed with that
// scene, and its log hook goes with it.
TEST_F(TolvikConsoleTest, AConsoleMadeDuringASceneChangeLeavesWithTheOldScene) {
    engine.Scenes().SetBuildList({{"Assets/Next.scene", nullptr}});
    engine::GameObject::Create("Old")->AddComponent<PlacesConsoleOnDestroy>();
    engine.Scenes().LoadScene(0);
    Frame();
    ASSERT_TRUE(PlacesConsoleOnDestroy::placed.IsSet());
    EXPECT_EQ(PlacesConsoleOnDestroy::placed, nullptr);
    engine::Debug::LogError("after the load");
    EXPECT_EQ(console->Logs().size(), 1u);
}

// The same for a console placed under a part of a tree that is still active while the tree is
// torn down, by each of the three ways: a destroy, a scene load and the engine's end.
TEST_F(TolvikConsoleTest, AConsoleMadeUnderADyingTreeLeavesWithIt) {
    engine.Scenes().SetBuildList({{"Assets/Next.scene", nullptr}});
    // The engine's end has to come last: it destroys the fixture's console as well, so the console
    // pointer is not used in this test.
    for (int road = 0; road < 3; ++road) {
        SCOPED_TRACE(road);
        auto* root = engine::GameObject::Create("Root");
        engine::GameObject::Create("Child")->SetParent(root);
        root->AddComponent<PlacesConsoleUnderChildOnDisable>();
        Frame();
        if (road == 0) {
            engine::Object::Destroy(root);
            Frame();
        } else if (road == 1) {
            engine.Scenes().LoadScene(0);
            Frame();
        } else {
            engine.DestroyAll();
        }
        ASSERT_TRUE(PlacesConsoleUnderChildOnDisable::placed.IsSet());
        EXPECT_EQ(PlacesConsoleUnderChildOnDisable::placed, nullptr);
        // Calls whatever hooks are registered; one left by the destroyed console would run on a
        // freed object.
        engine::Debug::LogError("after the teardown");
    }
}

} // namespace
