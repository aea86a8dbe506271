#include "lua/EngineResetManager.h"

#include "engine/Debug.h"
#include "engine/Engine.h"
#include "lua/LuaManager.h"
#include "luabind/Class.h"
#include "resources/BundleManager.h"

#include <exception>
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
    if (luabind::LuaFunctionHandle f =
            Tolvik::LuaManager::Instance()->GetLuaFunction("EngineBeforeDispose")) {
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
