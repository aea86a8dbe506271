/*
 * Records GUI calls as a list of elements instead of drawing them, and feeds injected input back
 * to those calls. GUIRecorder queues input in pending; BeginPass moves it to active, the drawing
 * functions take what matches them and append to current, and EndPass publishes current as last,
 * which the queries read. All of this shares one static RecorderState, tied to the live engine by
 * a BeforeGUI and an AfterGUI hook.
 */
#include "engine/GUI.h"

#include <memory>
#include <stdexcept>

#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/Time.h"

namespace engine {

namespace {

// grabPoint is relative to the window's top-left corner, as DragWindow tests it against a
// rectangle starting at 0, 0.
struct PendingDrag {
    int windowId;
    Vector2 delta, grabPoint;
};

// index counts the scroll views of a pass from 0, in the order they are begun.
struct PendingScroll {
    int index;
    Vector2 position;
};

// Injected input waiting for a pass, or taken by the running one.
struct Input {
    std::vector<std::string> presses;
    std::vector<std::string> toggles;
    std::vector<PendingDrag> drags;
    std::vector<PendingScroll> scrolls;
    void Clear() { *this = {}; }
};

// An entry on the stack of windows whose contents are running. DragWindow changes rect here, and
// Window reads it back afterwards.
struct OpenWindow {
    int id;
    Rect rect;
};

enum class Group { Window, ScrollView, Horizontal };

struct RecorderState {
    // Alive while the hooks of the engine we are attached to exist: the hooks hold the token.
    std::weak_ptr<int> attachment;
    bool inPass = false;
    // The hooks have run at least once; until then the first drawing call starts the pass.
    bool hooksRan = false;
    // Queries see only last, so a pass still being recorded does not show up in them.
    std::vector<GUIElement> current, last;
    int lastFrame = 0;
    Input pending, active;
    std::vector<OpenWindow> windows;
    std::vector<Group> groups;
    int scrollViews = 0;
    // Not reset by BeginPass: a color set in one pass stays in force for later ones until the
    // recorder attaches to another engine.
    Color contentColor = Color::White();

    void BeginPass() {
        inPass = true;
        current.clear();
        windows.clear();
        groups.clear();
        scrollViews = 0;
        // Input queued while a pass runs, for instance by a button's own code, lands in the fresh
        // pending and waits for the next pass.
        active = std::move(pending);
        pending.Clear();
    }

    void EndPass() {
        // Happens when the recorder was attached in the middle of a GUI pass without a drawing
        // call, for example by only setting the content color.
        if (!inPass) {
            BeginPass(); // nothing drew in this frame: the pass is empty
        }
        if (!groups.empty())
            Debug::LogError("GUI Error: a window, scroll view or horizontal group was begun and not ended.");
        last = std::move(current);
        current.clear();
        lastFrame = Time::frameCount();
        // Input that no element took is dropped, so a press for a button that was not drawn does
        // not fire in a later pass.
        active.Clear();
        inPass = false;
    }
};

RecorderState& state() {
    static RecorderState s;
    return s;
}

// Attaches the recorder to the running engine's GUI pass, once per engine.
RecorderState& Attached() {
    RecorderState& s = state();
    if (!s.attachment.expired()) return s;
    // Drops the records, color and queued input of the previous engine. It must come before the
    // token is stored, since it overwrites attachment as well. When this function returns, the two
    // hooks are the only owners of the token, so it expires with them.
    s = RecorderState{};
    auto token = std::make_shared<int>(0);
    s.attachment = token;
    Engine& engine = Engine::Current();
    engine.AddHook(FramePhase::BeforeGUI, [token] {
        state().hooksRan = true;
        state().BeginPass();
    });
    engine.AddHook(FramePhase::AfterGUI, [token] {
        // Set here too because, on a first use in mid-pass, this hook runs without BeforeGUI
        // before it. From then on a drawing call outside a pass throws.
        state().hooksRan = true;
        state().EndPass();
    });
    return s;
}

// The recorder, ready for a drawing call.
RecorderState& Drawing() {
    RecorderState& s = Attached();
    if (s.inPass) return s;
    // First use in this engine, from inside its GUI pass: start the pass now; the AfterGUI hook
    // just added closes it.
    if (!s.hooksRan) {
        s.BeginPass();
        return s;
    }
    throw std::logic_error("You can only call GUI functions from inside OnGUI.");
}

// The reference points into current and is good only until the next Record, which may reallocate
// the vector. Fill in the element before recording another. Elements outside a window get windowId
// -1.
GUIElement& Record(RecorderState& s, GUIElementKind kind) {
    GUIElement e;
    e.kind = kind;
    e.windowId = s.windows.empty() ? -1 : s.windows.back().id;
    e.contentColor = s.contentColor;
    s.current.push_back(std::move(e));
    return s.current.back();
}

// Removes only the first match. With "OK" queued twice, two buttons of that text drawn in one pass
// are each pressed once; queued once, only the first drawn is.
template <class T, class Pred>
bool Take(std::vector<T>& list, Pred pred, T* out = nullptr) {
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (!pred(*it)) continue;
        if (out) *out = *it;
        list.erase(it);
        return true;
    }
    return false;
}

// The right and bottom edges are outside: a rect at 0, 0 of size 100 by 20 contains (0, 0) but not
// (100, 10).
bool Contains(Rect r, Vector2 p) {
    return p.x >= r.x && p.y >= r.y && p.x < r.x + r.width && p.y < r.y + r.height;
}

// Only the innermost open group can be ended. Ending a horizontal group while a scroll view inside
// it is open logs an error, records nothing and leaves the stack as it was.
void PopGroup(RecorderState& s, Group group, GUIElementKind kind, const char* what) {
    if (s.groups.empty() || s.groups.back() != group) {
        Debug::LogError(std::string("GUI Error: ") + what + " without a matching begin.");
        return;
    }
    s.groups.pop_back();
    Record(s, kind);
}

} // namespace

// ---- GUI ----

Rect GUI::Window(int id, Rect rect, const WindowFunction& contents, const std::string& title) {
    RecorderState& s = Drawing();
    // The index is kept because elements recorded by the contents may reallocate current and leave
    // w dangling.
    size_t index = s.current.size();
    GUIElement& w = Record(s, GUIElementKind::Window);
    // Record filled in the enclosing window's id; a window element carries its own, which
    // FindWindow looks for.
    w.windowId = id;
    w.text = title;
    w.rect = rect;
    size_t depth = s.groups.size();
    s.windows.push_back({id, rect});
    s.groups.push_back(Group::Window);
    // Closes the window also when its contents throw; groups the contents left open close with it.
    struct Close {
        RecorderState& s;
        size_t depth;
        // The window's own entry sits at position depth and PopGroup cannot remove it, so this
        // resize only ever shrinks the stack.
        ~Close() {
            s.windows.pop_back();
            s.groups.resize(depth);
        }
    };
    Rect result = rect;
    {
        Close close{s, depth};
        if (contents) contents(id);
        if (s.groups.size() != depth + 1)
            Debug::LogError("GUI Error: a scroll view or horizontal group in window " + std::to_string(id) +
                            " was begun and not ended.");
        // Must be read before Close pops the window. A window at (10, 20) dragged by (5, -3)
        // yields (15, 17); the caller has to pass the returned rect in the next pass for the move
        // to last.
        result = s.windows.back().rect;
    }
    s.current[index].rect = result;
    return result;
}

void GUI::DragWindow(Rect dragArea) {
    RecorderState& s = Drawing();
    if (s.windows.empty()) throw std::logic_error("GUI.DragWindow can only be called inside a window.");
    OpenWindow& win = s.windows.back();
    GUIElement& e = Record(s, GUIElementKind::DragWindow);
    e.rect = dragArea;
    // The grab point must be inside the window as well as the drag area. With an area 10000 wide
    // in a window 200 wide, a grab at x = 300 moves nothing.
    Rect inside{0, 0, win.rect.width, win.rect.height};
    PendingDrag drag{};
    bool taken = Take(
        s.active.drags,
        [&](const PendingDrag& d) {
            return d.windowId == win.id && Contains(dragArea, d.grabPoint) && Contains(inside, d.grabPoint);
        },
        &drag);
    if (!taken) return;
    win.rect.x += drag.delta.x;
    win.rect.y += drag.delta.y;
}

void GUI::Label(Rect rect, const std::string& text, const GUIStyle& style) {
    RecorderState& s = Drawing();
    GUIElement& e = Record(s, GUIElementKind::Label);
    e.text = text;
    e.rect = rect;
    e.style = style;
}

// Uses Attached rather than Drawing, so the color can be read and set outside a pass, as long as
// an engine exists.
Color GUI::contentColor() { return Attached().contentColor; }

void GUI::setContentColor(Color color) { Attached().contentColor = color; }

// ---- GUILayout ----

Vector2 GUILayout::BeginScrollView(Vector2 scrollPosition) {
    RecorderState& s = Drawing();
    // Counted whether or not a scroll is waiting, so the indexes depend only on the order of the
    // calls.
    int index = s.scrollViews++;
    PendingScroll scroll{};
    if (Take(
            s.active.scrolls, [index](const PendingScroll& p) { return p.index == index; }, &scroll))
        scrollPosition = scroll.position;
    GUIElement& e = Record(s, GUIElementKind::BeginScrollView);
    e.scrollPosition = scrollPosition;
    s.groups.push_back(Group::ScrollView);
    return scrollPosition;
}

void GUILayout::EndScrollView() {
    RecorderState& s = Drawing();
    PopGroup(s, Group::ScrollView, GUIElementKind::EndScrollView, "EndScrollView");
}

void GUILayout::BeginHorizontal() {
    RecorderState& s = Drawing();
    Record(s, GUIElementKind::BeginHorizontal);
    s.groups.push_back(Group::Horizontal);
}

void GUILayout::EndHorizontal() {
    RecorderState& s = Drawing();
    PopGroup(s, Group::Horizontal, GUIElementKind::EndHorizontal, "EndHorizontal");
}

void GUILayout::Label(const std::string& text, const GUIStyle& style) {
    RecorderState& s = Drawing();
    GUIElement& e = Record(s, GUIElementKind::Label);
    e.text = text;
    e.style = style;
}

bool GUILayout::Button(const GUIContent& content, const GUILayoutOption& option) {
    RecorderState& s = Drawing();
    // Buttons are matched by text alone; the window they are in plays no part.
    bool pressed = Take(s.active.presses, [&](const std::string& t) { return t == content.text; });
    GUIElement& e = Record(s, GUIElementKind::Button);
    e.text = content.text;
    e.tooltip = content.tooltip;
    e.expandWidth = option.expandWidth;
    e.value = pressed;
    return pressed;
}

bool GUILayout::Toggle(bool value, const GUIContent& content, const GUILayoutOption& option) {
    RecorderState& s = Drawing();
    // Flips the value passed in and returns the result. Nothing is remembered here, so the caller
    // must store it.
    if (Take(s.active.toggles, [&](const std::string& t) { return t == content.text; })) value = !value;
    GUIElement& e = Record(s, GUIElementKind::Toggle);
    e.text = content.text;
    e.tooltip = content.tooltip;
    e.expandWidth = option.expandWidth;
    e.value = value;
    return value;
}

// ---- GUIRecorder ----

const std::vector<GUIElement>& GUIRecorder::LastPass() {
    // Gives the returned reference something to point at when there is no attached engine.
    static const std::vector<GUIElement> none;
    // A record of an engine that is gone is not this engine's.
    return state().attachment.expired() ? none : state().last;
}

int GUIRecorder::LastPassFrame() { return state().attachment.expired() ? 0 : state().lastFrame; }

// Returns copies, which stay valid when a later pass replaces the record.
std::vector<GUIElement> GUIRecorder::Find(GUIElementKind kind, int windowId) {
    std::vector<GUIElement> out;
    for (const GUIElement& e : LastPass())
        if (e.kind == kind && (windowId == kAnyWindow || e.windowId == windowId)) out.push_back(e);
    return out;
}

std::vector<std::string> GUIRecorder::Labels(int windowId) {
    std::vector<std::string> out;
    for (const GUIElement& e : Find(GUIElementKind::Label, windowId))
        out.push_back(e.text);
    return out;
}

std::optional<GUIElement> GUIRecorder::FindWindow(int id) {
    for (const GUIElement& e : LastPass())
        if (e.kind == GUIElementKind::Window && e.windowId == id) return e;
    return std::nullopt;
}

// Attaches first if needed, so input can be queued before anything has been drawn, but a live
// engine is required: Engine::Current throws without one.
void GUIRecorder::Press(const std::string& text) { Attached().pending.presses.push_back(text); }

void GUIRecorder::Toggle(const std::string& text) { Attached().pending.toggles.push_back(text); }

void GUIRecorder::Drag(int windowId, Vector2 delta, Vector2 grabPoint) {
    Attached().pending.drags.push_back({windowId, delta, grabPoint});
}

void GUIRecorder::Scroll(Vector2 position, int index) {
    Attached().pending.scrolls.push_back({index, position});
}

} // namespace engine
