#include "tools/player/LuaBoot.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/TextAsset.h"
#include "lua/LuaManager.h"
#include "resources/BundleManager.h"
#include "resources/ResourceUtils.h"
#include "resources/ScriptKey.h"
#include "tools/player/StopSignals.h"

namespace player {

namespace {

bool AppMainRan(Tolvik::LuaManager& lua) {
    std::optional<luabind::LuaValues> rets;
    if (lua.DoStringSafe("return package.loaded['AppMain'] ~= nil", rets)) return false;
    return rets && !rets->empty() && rets->front().Truthy();
}

void LogLine(const char* text, size_t size) noexcept {
    try {
        engine::Debug::Log(std::string(text, size));
    } catch (...) { // a line lost to a failed allocation
    }
}

// Lua's print, to the engine log: the arguments through tostring, separated by tabs. Nothing with
// a destructor lives in this frame while Lua may raise an error (a __tostring that fails).
int Print(lua_State* L) {
    const int n = lua_gettop(L);
    luaL_Buffer line;
    luaL_buffinit(L, &line);
    for (int i = 1; i <= n; ++i) {
        if (i > 1) luaL_addchar(&line, '\t');
        luaL_tolstring(L, i, nullptr);
        luaL_addvalue(&line);
    }
    luaL_pushresult(&line);
    size_t size = 0;
    const char* text = lua_tolstring(L, -1, &size);
    LogLine(text, size);
    return 0;
}

} // namespace

void InstallLuaHostHooks() {
    luabind::LuaEnvironment::SetHostHooks({
        [](luabind::LuaEnvironment& env) {
            lua_State* L = env.State();
            lua_pushcfunction(L, &Print);
            lua_setglobal(L, "print");
            StopSignals::WatchLua(L);
        },
        [](luabind::LuaEnvironment& env) { StopSignals::UnwatchLua(env.State()); },
    });
}

bool StartLua() {
    Tolvik::LuaManager* lua = Tolvik::LuaManager::Instance();
    bool ran = AppMainRan(*lua);
    engine::Debug::Log(ran ? "player: Lua host started, AppMain ran"
                           : "player: Lua host started, AppMain did not run");
    return ran;
}

std::optional<std::string> EntryScriptKeyProblem(const std::string& keyName) {
    auto* bundles = engine::Scenes().FindObjectOfType<Tolvik::BundleManager>();
    if (!bundles) return std::nullopt;
    auto* lua = engine::Scenes().FindObjectOfType<Tolvik::LuaManager>();
    std::vector<std::string> paths = lua ? lua->SearchPaths() : std::vector<std::string>{};
    if (paths.empty()) paths.push_back(Tolvik::ResourceUtils::luaBundlePath);
    for (std::string path : paths) {
        if (!path.empty() && path.back() != '/') path += '/';
        const std::string script = path + "AppMain.lua.bytes";
        if (!bundles->AssetExists(script)) continue;
        std::shared_ptr<Tolvik::Asset> asset = bundles->LoadAsset(script);
        auto* text = asset ? engine::Cast<engine::TextAsset>(asset->RawAsset()) : nullptr;
        if (!text) return std::nullopt;
        // A script that decrypts loses its padding; one that does not comes back as it was.
        const std::vector<uint8_t>& bytes = text->bytes();
        if (Tolvik::ResourceUtils::DecryptLuaFile(bytes, Tolvik::ScriptKey::Get()).size() != bytes.size())
            return std::nullopt;
        return "'" + script + "' is not Lua text under " + keyName +
               ": content packed with tolvik-packer --key-file FILE runs with --script-key FILE";
    }
    return std::nullopt;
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

} // namespace player
