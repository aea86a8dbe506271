/*
 * Gathers serious log messages while enabled and draws them in a draggable window. The engine's
 * listener and AddMessage both feed HandleLog, which filters, stores and makes the window visible.
 * OnGUI draws nothing until then, and ConsoleWindow lays out the list and the controls that clear
 * or collapse it.
 */
#include "core/TolvikConsole.h"

#include <algorithm>

#include "engine/Application.h"
#include "engine/Fields.h"
#include "engine/GUI.h"

namespace Tolvik {

namespace {

constexpr int kMargin = 20;
const char* const kWindowTitle = "Console";
const engine::GUIContent kClearLabel{"Clear", "Clear the contents of the console."};
const engine::GUIContent kCollapseLabel{"Collapse", "Hide repeated messages."};

engine::Color ColorOf(engine::LogType type) {
    switch (type) {
    case engine::LogType::Error:
        return {1, 0, 0, 1};
    case engine::LogType::Assert:
        return {1, 1, 1, 1};
    case engine::LogType::Warning:
        return {1, 0.92156863f, 0.015686275f, 1};
    case engine::LogType::Log:
        return {1, 1, 1, 1};
    // Passed to the GUI as they stand, not scaled into 0..1.
    case engine::LogType::Exception:
        return {60, 200, 200, 1};
    }
    return {1, 1, 1, 1};
}

} // namespace

void TolvikConsole::DeclareFields(engine::FieldList<TolvikConsole>& fields) {
    fields.Add("restrictLogCount", &TolvikConsole::restrictLogCount).Add("maxLogs", &TolvikConsole::maxLogs);
}

// Leaves kMargin on every side: a 1920 by 1080 screen gives a window of 1880 by 1040 at (20, 20).
// The screen size is read here only.
TolvikConsole::TolvikConsole()
    : windowRect{static_cast<float>(kMargin), static_cast<float>(kMargin),
                 static_cast<float>(engine::Screen::width() - kMargin * 2),
                 static_cast<float>(engine::Screen::height() - kMargin * 2)} {}

// The listener captures this, so OnDisable has to remove it before the component goes. Messages
// logged while disabled are not collected.
void TolvikConsole::OnEnable() {
    listener_ =
        engine::Debug::AddListener([this](const std::string& message, const std::string& stackTrace,
                                          engine::LogType type) { HandleLog(message, stackTrace, type); });
}

void TolvikConsole::OnDisable() {
    engine::Debug::RemoveListener(listener_);
    listener_ = 0;
}

void TolvikConsole::AddMessage(const std::string& message, const std::string& stackTrace,
                               engine::LogType type) {
    HandleLog(message, stackTrace, type);
}

void TolvikConsole::addIgnoreList(const std::string& text) { ignoreList.push_back(text); }

void TolvikConsole::addIgnoreList(const std::vector<std::string>& texts) {
    ignoreList.insert(ignoreList.end(), texts.begin(), texts.end());
}

void TolvikConsole::clearIgnoreList() { ignoreList.clear(); }

void TolvikConsole::DestroyConsole() { engine::Object::Destroy(&GetGameObject()); }

void TolvikConsole::HandleLog(const std::string& message, const std::string& stackTrace,
                              engine::LogType type) {
    if (type == engine::LogType::Warning || type == engine::LogType::Log) return;
    // A case-sensitive substring search; a hit in either text returns before the window is shown
    // or anything is stored.
    for (const std::string& entry : ignoreList)
        if (message.find(entry) != std::string::npos || stackTrace.find(entry) != std::string::npos) return;
    visible = true;
    logs.push_back({message, stackTrace, type});
    if (!restrictLogCount) return;
    // A negative maxLogs counts as 0, which would otherwise turn into a huge size_t. With a limit
    // of 1000 and 1001 stored messages, the one at the front goes.
    size_t keep = static_cast<size_t>(std::max(maxLogs, 0));
    if (logs.size() > keep)
        logs.erase(logs.begin(), logs.begin() + static_cast<ptrdiff_t>(logs.size() - keep));
}

void TolvikConsole::OnGUI() {
    if (!visible) return;
    // The returned rectangle is kept and passed in again next time, so a drag carries over.
    windowRect = engine::GUI::Window(
        kWindowId, windowRect, [this](int id) { ConsoleWindow(id); }, kWindowTitle);
}

void TolvikConsole::ConsoleWindow(int windowId) {
    scrollPosition = engine::GUILayout::BeginScrollView(scrollPosition);
    for (size_t i = 0; i < logs.size(); ++i) {
        // Compares with the direct predecessor and by text only: A, A, B, A shows as A, B, A.
        // Hidden messages stay in logs and return when collapse is switched off.
        if (collapse && i > 0 && logs[i].message == logs[i - 1].message) continue;
        engine::Color color = ColorOf(logs[i].type);
        engine::GUI::setContentColor(color);
        engine::GUIStyle style;
        style.wordWrap = true;
        style.fontSize = 35;
        style.textColor = color;
        engine::GUILayout::Label(logs[i].message, style);
    }
    engine::GUILayout::EndScrollView();
    // The colour set for the last message would otherwise tint the controls below.
    engine::GUI::setContentColor(engine::Color::White());

    engine::GUILayout::BeginHorizontal();
    if (engine::GUILayout::Button(kClearLabel)) {
        // Clearing is done after the loop over logs has ended. The rest of the window is still
        // laid out in this call, so the horizontal group gets closed.
        logs.clear();
        visible = false;
    }
    collapse = engine::GUILayout::Toggle(collapse, kCollapseLabel, engine::GUILayout::ExpandWidth(false));
    engine::GUILayout::EndHorizontal();

    engine::GUI::DragWindow(titleBarRect);
}

} // namespace Tolvik
