// The Lua host as the player starts it: on the packaged content, in bundle mode.
#pragma once

#include <optional>
#include <string>

namespace player {

// The player's additions to every Lua environment, from when it is made: `print` writes its line
// to the engine log (at information level), and the environment is the one a stop signal
// interrupts (StopSignals). Call once, before the Lua host starts.
void InstallLuaHostHooks();

// The first LuaManager access: it builds the Lua environment, installs the bundle script loader
// and runs the entry module "AppMain" (a failure there is in the engine log). True when AppMain
// ran to its end.
bool StartLua();

// After AppMain did not run: when its script is in the content but does not decrypt with the
// script key in use, one line that says so; `keyName` names that key ("the built-in script key").
std::optional<std::string> EntryScriptKeyProblem(const std::string& keyName);

// One line on the Lua host: whether AppMain ran and which framework functions it registered.
std::string LuaSummary();

} // namespace player
