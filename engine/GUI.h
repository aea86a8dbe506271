// The immediate-mode GUI: a recorder, not a renderer.
//
// Contents
//   1. Values: GUIContent, GUIStyle, GUILayoutOption
//   2. Drawing calls: GUI (fixed rectangles, windows, content colour), GUILayout (laid-out controls)
//   3. The record of a pass and injected player input: GUIElement, GUIRecorder
//
// Components draw from their OnGUI callback, once per frame. Every call is appended to the record
// of the current GUI pass; the pass is closed after the last OnGUI of the frame and then becomes
// GUIRecorder::LastPass(). Controls answer the player through injected input: a test presses a
// button, flips a toggle, drags a window or scrolls a view before a frame, and the next pass's
// matching control reports it.
//
//   void Panel::OnGUI() {
//       rect = engine::GUI::Window(7, rect, [this](int) {
//           if (engine::GUILayout::Button({"Close", "Close the panel."})) open = false;
//           engine::GUI::DragWindow({0, 0, 10000, 20});
//       }, "Panel");
//   }
//
//   engine::GUIRecorder::Press("Close");
//   eng.RunFrame(0.016f);  // the button returned true in this frame's pass
//
// Main thread only. Calling a drawing function outside the GUI pass throws std::logic_error.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Math.h"

namespace engine {

// ---- 1. Values ----

// Text and tooltip of a control.
struct GUIContent {
    std::string text;
    std::string tooltip;
    GUIContent() = default;
    GUIContent(std::string text, std::string tooltip = "")
        : text(std::move(text)), tooltip(std::move(tooltip)) {}
    GUIContent(const char* text) : text(text) {}
};

// How a label's text is drawn.
struct GUIStyle {
    bool wordWrap = false;
    int fontSize = 0; // 0: the default font size
    Color textColor = Color::White();
    friend bool operator==(const GUIStyle&, const GUIStyle&) = default;
};

// A layout request for a laid-out control.
struct GUILayoutOption {
    std::optional<bool> expandWidth;
};

// ---- 2. Drawing calls ----

class GUI {
public:
    using WindowFunction = std::function<void(int id)>;

    // Draws a window with `id`, `title` and the contents that `contents` draws; returns its
    // rectangle after this pass's dragging (see DragWindow).
    static Rect Window(int id, Rect rect, const WindowFunction& contents, const std::string& title);
    // Inside a window: lets the player drag the window by `dragArea` (window coordinates). The
    // window moves by the drag's distance when the drag starts inside the area and the window.
    static void DragWindow(Rect dragArea);

    // A label at a fixed rectangle (screen coordinates, or window coordinates inside a window).
    static void Label(Rect rect, const std::string& text, const GUIStyle& style = {});

    // The colour that tints the content (text) of everything drawn after it is set; opaque white
    // by default. It keeps its value from one pass to the next.
    static Color contentColor();
    static void setContentColor(Color color);
};

class GUILayout {
public:
    static GUILayoutOption ExpandWidth(bool expand) { return {expand}; }

    // A scroll view over what is drawn until EndScrollView; returns the scroll position, which
    // changes only when the player scrolls.
    static Vector2 BeginScrollView(Vector2 scrollPosition);
    static void EndScrollView();
    // Lays out what is drawn until EndHorizontal side by side.
    static void BeginHorizontal();
    static void EndHorizontal();

    static void Label(const std::string& text, const GUIStyle& style = {});
    // True in the pass in which the player pressed the button.
    static bool Button(const GUIContent& content, const GUILayoutOption& option = {});
    // Returns the toggle's new value: `value`, flipped when the player clicked it.
    static bool Toggle(bool value, const GUIContent& content, const GUILayoutOption& option = {});
};

// ---- 3. Record and input ----

enum class GUIElementKind {
    Window,
    DragWindow,
    BeginScrollView,
    EndScrollView,
    BeginHorizontal,
    EndHorizontal,
    Label,
    Button,
    Toggle,
};

// One drawing call as the recorder saw it.
struct GUIElement {
    GUIElementKind kind = GUIElementKind::Label;
    int windowId = -1; // the window it was drawn in (a window's own id), -1 outside windows
    std::string text;  // label and control text, window title
    std::string tooltip;
    // Window: its rectangle after dragging; DragWindow: the drag area; Label at a fixed rectangle:
    // that rectangle. Laid-out elements are placed by the layout and carry none.
    std::optional<Rect> rect;
    GUIStyle style;
    Color contentColor = Color::White(); // GUI::contentColor when drawn
    bool value = false;                  // Button: pressed; Toggle: the value it returned
    std::optional<bool> expandWidth;
    Vector2 scrollPosition; // BeginScrollView: the position it returned
};

class GUIRecorder {
public:
    static constexpr int kAnyWindow = -2;

    // The elements drawn by the last finished GUI pass, in drawing order (empty before the first
    // pass, and after a pass in which nothing drew).
    static const std::vector<GUIElement>& LastPass();
    // Frame number of that pass (0 before the first).
    static int LastPassFrame();

    // Elements of the last pass of one kind, optionally only those drawn in window `windowId`.
    static std::vector<GUIElement> Find(GUIElementKind kind, int windowId = kAnyWindow);
    // Texts of the labels of the last pass, in drawing order.
    static std::vector<std::string> Labels(int windowId = kAnyWindow);
    // The window `id` of the last pass, or none when it was not drawn.
    static std::optional<GUIElement> FindWindow(int id);

    // Injected player input, taken by the next GUI pass; input that no control of that pass takes
    // is dropped at its end.
    // The next button whose text is `text` reports a press.
    static void Press(const std::string& text);
    // The next toggle whose text is `text` flips.
    static void Toggle(const std::string& text);
    // Drags window `windowId` by `delta`, grabbing it at `grabPoint` (window coordinates).
    static void Drag(int windowId, Vector2 delta, Vector2 grabPoint = {10, 10});
    // Scrolls the `index`-th scroll view of the pass (0: the first) to `position`.
    static void Scroll(Vector2 position, int index = 0);
};

} // namespace engine
