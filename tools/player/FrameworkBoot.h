// The framework services the player brings up at boot, and what it reports of them at exit.
#pragma once

#include <string>

namespace player {

// Copies the engine log to "EngineLog.log" in `writableFolder` through the framework's logging
// facade, creates the framework hub (which creates the error console, shown) and shows the FPS
// overlay in the top left corner. A healthy start logs no error.
void StartFramework(const std::string& writableFolder);

// The same in two halves, around a boot scene that creates the hub itself: the copy of the engine
// log first, then the console and the overlay on the hub the boot scene made. `removedAtExit`:
// the folder is the run's temporary one, and the line that names the copy says so.
void CopyEngineLog(const std::string& writableFolder, bool removedAtExit);
void ShowFrameworkOverlays();

// One line on what the hub, the console and the FPS overlay hold and showed in the last GUI pass.
std::string FrameworkSummary();

} // namespace player
