#include "lua/LuaManager.h"

#include "engine/Debug.h"
#include "engine/File.h"
#include "engine/TextAsset.h"
#include "lua/detail/Bindings.h"
#include "resources/BundleManager.h"
#include "resources/ResourceUtils.h"
#include "resources/ScriptKey.h"

#include <algorithm>
#include <stdexcept>

namespace Tolvik {

namespace {

constexpr const char* kChunkName = "chunk";

std::string WithSlashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

void LogMissingFile(const std::string& path) {
    engine::Debug::LogError("Load lua file failed: " + path + ", file is not existed.");
}

} // namespace

const std::string& LuaManager::encryptKey() { return ScriptKey::Get(); }

LuaManager::~LuaManager() {
    lfuncs.clear();
    if (!luaenv || luaenv->IsDisposed()) return;
    // Lua may hold the environment itself (LuaEnv): close the VM here so that it does not keep
    // itself alive.
    try {
        luaenv->Dispose();
    } catch (const std::exception& e) {
        engine::Debug::LogError(std::string("LuaManager: the Lua environment could not be closed: ") +
                                e.what());
    }
}

void LuaManager::Awake() {
    luaenv = std::make_shared<luabind::LuaEnvironment>();
    luaenv->SetMemoryLimit(LuaMemoryLimit);
    luaenv->SetTickCollectorStep(LuaCollectorStepKiB);
    searchPaths = InitSearchPaths;
    const bool debug = LuaDebug;
    AddSearchPath(debug ? "../../" + ResourceUtils::LuaPath : ResourceUtils::luaBundlePath);
    // The loader outlives nothing it uses: it answers nothing once this manager is gone.
    engine::Ref<LuaManager> self(this);
    if (debug) {
        luaenv->AddLoader([self](std::string& name) -> std::optional<luabind::Bytes> {
            LuaManager* m = self.Get();
            return m ? m->ExternScriptLoader(name) : std::nullopt;
        });
    } else {
        luaenv->AddLoader([self](std::string& name) -> std::optional<luabind::Bytes> {
            LuaManager* m = self.Get();
            return m ? m->ScriptLoader(name) : std::nullopt;
        });
    }
    luaenv->DoString("require 'AppMain'", kChunkName);
}

void LuaManager::Update() {
    if (luaenv) luaenv->Tick();
}

void LuaManager::AddSearchPath(const std::string& path) { searchPaths.insert(searchPaths.begin(), path); }

luabind::LuaValues LuaManager::DoString(const std::string& chunk) {
    if (!luaenv) throw std::logic_error("The Lua environment has not been created yet.");
    return luaenv->DoString(chunk, kChunkName);
}

bool LuaManager::DoStringSafe(const std::string& chunk, std::optional<luabind::LuaValues>& rets) {
    rets.reset();
    try {
        rets = DoString(chunk);
        return false;
    } catch (const std::exception& e) {
        engine::Debug::LogError(e.what());
    } catch (...) {
        engine::Debug::LogError("LuaManager.DoStringSafe: unknown exception");
    }
    return true;
}

luabind::LuaTableHandle LuaManager::NewTable() {
    if (!luaenv) throw std::logic_error("The Lua environment has not been created yet.");
    return luaenv->NewTable();
}

luabind::LuaValues LuaManager::Require(const std::string& moduleName) {
    if (!luaenv) throw std::logic_error("The Lua environment has not been created yet.");
    // The global `require` is looked up at each call, as in a chunk that calls it.
    if (!requireCall)
        requireCall =
            luaenv->DoString("return function(name) return require(name) end", kChunkName)[0].AsFunction();
    return requireCall.Call(moduleName);
}

void LuaManager::AddLuaFunction(const std::string& name, luabind::LuaFunctionHandle lfunc) {
    auto it = lfuncs.find(name);
    // Registering the function that is already registered must not dispose it (a copy of the
    // registered handle shares its reference).
    if (it != lfuncs.end() && it->second == lfunc) {
        it->second = std::move(lfunc);
        return;
    }
    RemoveLuaFunction(name);
    lfuncs[name] = std::move(lfunc);
}

void LuaManager::RemoveLuaFunction(const std::string& name) {
    auto it = lfuncs.find(name);
    if (it == lfuncs.end()) return;
    luabind::LuaFunctionHandle old = std::move(it->second);
    lfuncs.erase(it);
    old.Dispose();
}

luabind::LuaFunctionHandle LuaManager::GetLuaFunction(const std::string& name) const {
    auto it = lfuncs.find(name);
    return it == lfuncs.end() ? luabind::LuaFunctionHandle() : it->second;
}

void LuaManager::Dispose() {
    // The environment refuses first when Lua code is running; the registry is then left as it is.
    // Its handles are dropped, not disposed: the closed environment has released them all.
    if (luaenv) luaenv->Dispose();
    lfuncs.clear();
    requireCall = {};
}

std::string LuaManager::ModulePath(const std::string& moduleName) {
    const bool hadExtension = moduleName.ends_with(".lua");
    std::string path = moduleName;
    std::replace(path.begin(), path.end(), '.', '/');
    if (hadExtension) {
        path.replace(path.size() - 4, 4, ".lua"); // the final "/lua" is the former extension
        return path;
    }
    return path + ".lua";
}

std::string LuaManager::JoinPath(const std::string& path, const std::string& name) {
    if (path.empty() || path.back() == '/' || path.back() == '\\') return path + name;
    return path + "/" + name;
}

std::optional<luabind::Bytes> LuaManager::ScriptLoader(std::string& moduleName) {
    moduleName = ModulePath(moduleName) + ".bytes";
    const std::vector<std::string> paths = searchPaths;
    for (const std::string& path : paths) {
        std::string candidate = WithSlashes(JoinPath(path, moduleName));
        BundleManager* bundles = BundleManager::Instance(); // the first script load starts the bundle system
        if (!bundles->AssetExists(candidate)) continue;
        std::shared_ptr<Asset> asset = bundles->LoadAsset(candidate);
        if (!asset) continue; // listed, but its bundle file is missing or damaged
        if (std::shared_ptr<Bundle> bundle = asset->Bundle()) bundles->SetBundleHold(bundle, true);
        auto* text = engine::Cast<engine::TextAsset>(asset->RawAsset());
        if (!text) continue;
        moduleName = candidate;
        return ResourceUtils::DecryptLuaFile(text->bytes(), encryptKey());
    }
    return std::nullopt;
}

std::optional<luabind::Bytes> LuaManager::ExternScriptLoader(std::string& moduleName) {
    moduleName = ModulePath(moduleName);
    const std::vector<std::string> paths = searchPaths;
    for (const std::string& path : paths) {
        std::string candidate = WithSlashes(JoinPath(path, moduleName));
        if (!engine::File::Exists(candidate)) continue;
        moduleName = candidate;
        return engine::File::ReadAllBytes(candidate);
    }
    if (engine::File::Exists(moduleName)) return engine::File::ReadAllBytes(moduleName);
    LogMissingFile(moduleName);
    return std::nullopt;
}

std::optional<luabind::Bytes> LuaManager::EditorBaseLoader(std::string& moduleName) {
    moduleName = ModulePath(moduleName);
    std::string path = JoinPath(ResourceUtils::LuaPath, moduleName);
    if (engine::File::Exists(path)) return engine::File::ReadAllBytes(path);
    LogMissingFile(path);
    return std::nullopt;
}

} // namespace Tolvik

// The Lua-facing classes of the framework below the Lua host, and the host's own.
LUABIND_REGISTER(LuaHost) {
    using luabind::Class;
    using luabind::LuaEnvironment;
    using Tolvik::LuaManager;

    Class<LuaEnvironment>("LuaEnvironment")
        .Method("DoString", [](LuaEnvironment& env, const std::string& chunk) { return env.DoString(chunk); })
        .Method("DoString", [](LuaEnvironment& env, const std::string& chunk,
                               const std::string& chunkName) { return env.DoString(chunk, chunkName); })
        .Method("NewTable", &LuaEnvironment::NewTable)
        .Method("Tick", &LuaEnvironment::Tick)
        .Method("Dispose", &LuaEnvironment::Dispose);

    Class<LuaManager>("Tolvik.LuaManager")
        .StaticProperty("Instance", &LuaManager::Instance)
        .StaticField("LuaDebug", &LuaManager::LuaDebug)
        .StaticField("InitSearchPaths", &LuaManager::InitSearchPaths)
        .StaticProperty("encryptKey", [] { return LuaManager::encryptKey(); })
        .Property("LuaEnv", [](const LuaManager& m) { return m.LuaEnv(); })
        .Property(
            "SearchPaths", [](const LuaManager& m) { return m.SearchPaths(); },
            [](LuaManager& m, std::vector<std::string> paths) { m.SearchPaths(std::move(paths)); })
        .Method("AddSearchPath", &LuaManager::AddSearchPath)
        .Method("DoString", &LuaManager::DoString)
        .Method("DoStringSafe", &LuaManager::DoStringSafe) // failed, rets = mgr:DoStringSafe(chunk)
        .Method("NewTable", &LuaManager::NewTable)
        .Method("AddLuaFunction", &LuaManager::AddLuaFunction)
        .Method("RemoveLuaFunction", &LuaManager::RemoveLuaFunction)
        .Method("GetLuaFunction", &LuaManager::GetLuaFunction)
        .Method("Dispose", &LuaManager::Dispose)
        // bytes, path = mgr:ExternScriptLoader(moduleName)
        .Method("ExternScriptLoader",
                [](LuaManager& m, std::string moduleName, std::string& rewritten) {
                    rewritten = std::move(moduleName);
                    return m.ExternScriptLoader(rewritten);
                })
        .Static("EditorBaseLoader", [](std::string moduleName, std::string& rewritten) {
            rewritten = std::move(moduleName);
            return LuaManager::EditorBaseLoader(rewritten);
        });

    Tolvik::detail::RegisterLuaAsset();
    Tolvik::detail::RegisterCoreClasses();
    Tolvik::detail::RegisterResourceClasses();
    Tolvik::detail::RegisterEngineAssetClasses();
    Tolvik::detail::RegisterLuaComponentClasses();
}
