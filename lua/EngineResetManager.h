// The engine reset: throws the Lua environment and the bundle manager away between scenes so that
// the next accesses build them anew (reading scripts and bundles again, hot-update copies first).
//
//   EngineResetManager::Instance()->Reset();   // from Lua: marks the reset, reloads the boot scene
//   ...
//   EngineResetManager::TryDoReset();          // the boot scene, before it loads the next scene
//
// Reset waits one frame when the bundle manager still has loads under way (once: it does not wait
// for them to end), then loads the scene with build index resetSceneIndex. TryDoReset, when a reset
// is under way, calls the Lua function registered as "EngineBeforeDispose" (a failure there is
// logged and the reset goes on), then disposes LuaManager, BundleManager and the reset manager,
// and logs "Engine Reset Success!". Called while Lua code runs (from Lua, or from C++ that Lua
// called), TryDoReset refuses before anything is done: it throws std::logic_error
// (kRefusedWhileLuaRuns; a Lua error for a Lua caller) and the reset stays under way for the boot
// scene to finish. Main thread only.
#pragma once

#include "core/Singleton.h"

class EngineResetManager : public Tolvik::Singleton<EngineResetManager> {
    ENGINE_OBJECT(EngineResetManager, "EngineResetManager", engine::Component)
public:
    static constexpr const char* kRefusedWhileLuaRuns =
        "EngineResetManager.TryDoReset cannot run while Lua code is running; nothing was reset.";

    // Build index of the scene Reset loads; the boot scene writes its own index here.
    static inline int resetSceneIndex = 0;
    // A reset is under way: set by Reset's frame routine, cleared by TryDoReset.
    static inline bool doing = false;

    // Starts the reset unless one is under way.
    void Reset();
    // Finishes a reset under way; nothing when there is none. Refused while Lua code runs.
    static void TryDoReset();
    // Nothing to release.
    void Dispose() {}

private:
    engine::Routine ResetRoutine();
};
