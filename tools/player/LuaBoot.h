// The Lua host as the player starts it: on the packaged content, in bundle mode.
#pragma once

#include <string>

namespace player {

// The first LuaManager access: it builds the Lua environment, installs the bundle script loader
// and runs the entry module "AppMain" (a failure there is in the engine log). True when AppMain
// ran to its end.
bool StartLua();

// One line on the Lua host: whether AppMain ran and which framework functions it registered.
std::string LuaSummary();

}  // namespace player
