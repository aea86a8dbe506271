#include "lua/EngineResetManager.h"

#include "engine/Debug.h"
#include "engine/Engine.h"
#include "lua/LuaManager.h"
#include "luabind/Class.h"
#include "resources/BundleManager.h"

#include <exception>
#include <stdexcept>
#include <string>

void EngineResetManager::Reset() {
    if (doing) return;
    StartRoutine(ResetRoutine());
}

engine::Routine EngineResetManager::ResetRoutine() {
    doing = true;
    // One frame's grace for loads under way; the scene load goes ahead after it either way.
    if (!Tolvik::BundleManager::Instance()->CanDispose()) co_await engine::NextFrame{};
    engine::Scenes().LoadScene(resetSceneIndex);
}

void EngineResetManager::TryDoReset() {
    if (!doing) return;
    Tolvik::LuaManager* lua = Tolvik::LuaManager::Instance();
    // The environment cannot be disposed under running Lua code: refuse before Lua's clean-up runs,
    // so that nothing is half done.
    if (lua->LuaEnv() && lua->LuaEnv()->IsRunning()) throw std::logic_error(kRefusedWhileLuaRuns);
    if (luabind::LuaFunctionHandle f = lua->GetLuaFunction("EngineBeforeDispose")) {
        try {
            f.Call<void>();
        } catch (const std::exception& e) {
            engine::Debug::LogError(e.what());
        } catch (...) {
            engine::Debug::LogError("EngineBeforeDispose failed with an unknown exception");
        }
    }
    Tolvik::LuaManager::DoDispose();
    Tolvik::BundleManager::DoDispose();
    doing = false;
    DoDispose();
    engine::Debug::Log("Engine Reset Success!");
}
