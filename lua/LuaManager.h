// The Lua host: the one Lua environment of the process, its script search paths and loaders, the
// registry of named Lua functions, and its per-frame tick.
//
//   Tolvik::LuaManager* lua = Tolvik::LuaManager::Instance();   // first access runs "AppMain"
//   luabind::LuaValues r = lua->DoString("return require 'ui.main'");
//   if (auto f = lua->GetLuaFunction("EngineBeforeDispose")) f.Call<void>();
//
// Created by its first Instance() on the persistent object "Tolvik.LuaManager (Singleton)"; its
// creation callback builds the environment, installs one script loader and runs
// `require 'AppMain'`. DoDispose() tears it down; the next Instance() builds a fresh one from the
// static settings.
//
// Scripts: in bundle mode (LuaDebug false) a module name becomes the text asset
// "<search path>/<module path>.lua.bytes" of the bundle manager, decrypted with the script key; in
// debug mode it becomes the plain file "<search path>/<module path>.lua", the first search path
// being "../../Assets/Lua/". The module path is the name with every "." turned into "/" and ".lua"
// appended (a name that already ends with ".lua" keeps it): ui.main, ui.main.lua and ui/main.lua
// are all ui/main.lua. Scripts load as text only: precompiled chunks are refused.
//
// Main thread only.
#pragma once

#include "core/Singleton.h"
#include "luabind/LuaEnvironment.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tolvik {

class LuaManager : public Singleton<LuaManager> {
    ENGINE_OBJECT(LuaManager, "Tolvik.LuaManager", engine::Component)
public:
    // Debug mode: the file loader and the debug search path instead of the bundle loader and the
    // bundle path. Read when an environment is made.
    static inline bool LuaDebug = false;
    // Copied into every new environment's search list, after the mode's own path.
    static inline std::vector<std::string> InitSearchPaths;
    // The most bytes the Lua heap of a new environment may hold (luabind's SetMemoryLimit); 0, the
    // default, is no limit. Read when an environment is made; not reachable from Lua.
    static inline size_t LuaMemoryLimit = 0;
    // Collector work done by each frame's tick of a new environment, in KiB (luabind's
    // SetTickCollectorStep), for games that want it; 0, the default, is none: Lua's incremental
    // collector runs at its own pace. Read when an environment is made; not reachable from Lua.
    static inline size_t LuaCollectorStepKiB = 0;
    // The script key handed to ResourceUtils::DecryptLuaFile: the ScriptKey setting, which the
    // content packer encrypts with. Never logged.
    static const std::string& encryptKey();

    ~LuaManager() override;

    // The environment; after Dispose it is the disposed one. Null only before the creation callback.
    const std::shared_ptr<luabind::LuaEnvironment>& LuaEnv() const { return luaenv; }

    // The search list, searched front to back.
    const std::vector<std::string>& SearchPaths() const { return searchPaths; }
    void SearchPaths(std::vector<std::string> paths) { searchPaths = std::move(paths); }
    // Puts `path` at the front of the search list: the newest path is searched first.
    void AddSearchPath(const std::string& path);

    // Runs `chunk` in the global scope under the chunk name "chunk" and returns its results; a Lua
    // error or a loader failure is thrown (luabind::LuaError).
    luabind::LuaValues DoString(const std::string& chunk);
    // Runs `chunk` like DoString. Returns false when it ran, with its results in `rets`; returns
    // true when it failed, with the error written to the engine log and `rets` left empty.
    bool DoStringSafe(const std::string& chunk, std::optional<luabind::LuaValues>& rets);
    luabind::LuaTableHandle NewTable();
    // Runs require(moduleName) and returns its results, as DoString would for a chunk calling it;
    // the name is handed to require as a value, never made part of Lua text.
    luabind::LuaValues Require(const std::string& moduleName);

    // The registry of named Lua functions ("EngineBeforeDispose", "adLuaCallback", ...).
    // AddLuaFunction replaces (and disposes) a function registered under the same name.
    void AddLuaFunction(const std::string& name, luabind::LuaFunctionHandle lfunc);
    // Removes and disposes the function registered under `name`; nothing when there is none.
    void RemoveLuaFunction(const std::string& name);
    // The function registered under `name`, or a null handle.
    luabind::LuaFunctionHandle GetLuaFunction(const std::string& name) const;

    // Empties the registry and disposes the environment. Refused (std::logic_error, nothing
    // changed) while Lua code of the environment is running, that is, when called from Lua.
    void Dispose();

    // The debug-mode loader: the plain file for `moduleName` under the first search path that has
    // it, else the file at the module path itself (relative to the current folder); nothing, with
    // an error logged, when there is none. Rewrites `moduleName` to the path it read (or to the
    // module path).
    std::optional<luabind::Bytes> ExternScriptLoader(std::string& moduleName);
    // Reads the module only under ResourceUtils::LuaPath; never installed by the manager.
    static std::optional<luabind::Bytes> EditorBaseLoader(std::string& moduleName);

protected:
    void Awake() override;
    void Update() override;

private:
    // The bundle-mode loader: the text asset for `moduleName` under the first search path that
    // has one, decrypted; its bundle stays held for the environment's life.
    std::optional<luabind::Bytes> ScriptLoader(std::string& moduleName);

    // ui.main, ui.main.lua, ui/main.lua -> ui/main.lua.
    static std::string ModulePath(const std::string& moduleName);
    // `path` and `name` joined by "/" unless `path` is empty or ends with a separator.
    static std::string JoinPath(const std::string& path, const std::string& name);

    std::shared_ptr<luabind::LuaEnvironment> luaenv;
    std::vector<std::string> searchPaths;
    std::map<std::string, luabind::LuaFunctionHandle> lfuncs;
    luabind::LuaFunctionHandle requireCall; // function(name) return require(name) end, made at first use
};

} // namespace Tolvik
