#include "tools/player/LuaBoot.h"

#include "engine/Debug.h"
#include "engine/Engine.h"
#include "lua/LuaManager.h"

namespace player {

namespace {

bool AppMainRan(Tolvik::LuaManager& lua) {
    std::optional<luabind::LuaValues> rets;
    if (lua.DoStringSafe("return package.loaded['AppMain'] ~= nil", rets)) return false;
    return rets && !rets->empty() && rets->front().Truthy();
}

}  // namespace

bool StartLua() {
    Tolvik::LuaManager* lua = Tolvik::LuaManager::Instance();
    bool ran = AppMainRan(*lua);
    engine::Debug::Log(ran ? "player: Lua host started, AppMain ran" : "player: Lua host started, AppMain did not run");
    return ran;
}

std::string LuaSummary() {
    Tolvik::LuaManager* lua = engine::Scenes().FindObjectOfType<Tolvik::LuaManager>();
    if (!lua || !lua->LuaEnv() || lua->LuaEnv()->IsDisposed()) return "player: Lua: no environment";
    std::string line = std::string("player: Lua: AppMain ") + (AppMainRan(*lua) ? "ran" : "did not run");
    std::string registered;
    for (const char* name : {"EngineBeforeDispose", "adLuaCallback"})
        if (lua->GetLuaFunction(name)) registered += std::string(registered.empty() ? "" : ", ") + name;
    line += registered.empty() ? ", no framework functions registered" : ", registered " + registered;
    return line;
}

}  // namespace player
