// The on-screen error console: collects error, assert and exception messages of the engine log and
// pops up a window over the screen when one arrives. The player can clear the list (which hides
// the window until the next message) or collapse repeated lines, and drag the window by its title
// bar.
//
//   Tolvik::TolvikConsole::Instance()->addIgnoreList("AppMain.lua, file is not existed");
//
// A message whose text or stack trace contains an ignore entry is dropped without a trace.
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "core/Singleton.h"
#include "engine/Debug.h"
#include "engine/Math.h"

namespace Tolvik {

class TolvikConsole : public Singleton<TolvikConsole> {
    ENGINE_OBJECT(TolvikConsole, "Tolvik.TolvikConsole", engine::Component)
public:
    static void DeclareFields(engine::FieldList<TolvikConsole>& fields);

    // One stored message.
    struct Log {
        std::string message;
        std::string stackTrace;
        engine::LogType type = engine::LogType::Log;
        friend bool operator==(const Log&, const Log&) = default;
    };

    // Trim the list to maxLogs messages, dropping the oldest.
    bool restrictLogCount = false;
    int maxLogs = 1000;

    TolvikConsole();

    // Handles a message as if it came from the engine log, filters included.
    void AddMessage(const std::string& message, const std::string& stackTrace, engine::LogType type);
    void addIgnoreList(const std::string& text);
    void addIgnoreList(const std::vector<std::string>& texts);
    void clearIgnoreList();
    // Destroys the console's object at the end of the frame; the singleton is empty from then on.
    void DestroyConsole();
    void Dispose() {}

    // The stored messages, oldest first, and whether the window is shown.
    const std::vector<Log>& Logs() const { return logs; }
    bool IsVisible() const { return visible; }

    static constexpr int kWindowId = 123456;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnGUI() override;

private:
    void HandleLog(const std::string& message, const std::string& stackTrace, engine::LogType type);
    void ConsoleWindow(int windowId);

    std::vector<std::string> ignoreList;
    std::vector<Log> logs;
    engine::Vector2 scrollPosition;
    bool visible = false;
    bool collapse = false;
    engine::Rect titleBarRect{0, 0, 10000, 20};
    engine::Rect windowRect;
    int listener_ = 0;
};

} // namespace Tolvik
