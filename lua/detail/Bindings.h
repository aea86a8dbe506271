// Internal: the registrations of the Lua-facing classes, run once by the Lua host's registration
// (LuaManager.cpp) before the first environment is made.
#pragma once

namespace Tolvik::detail {

void RegisterLuaAsset();            // LuaAsset.cpp
void RegisterCoreClasses();         // CoreBindings.cpp: TolvikManager
void RegisterResourceClasses();     // ResourceBindings.cpp: the bundle manager, handles and requests
void RegisterEngineAssetClasses();  // EngineAssetBindings.cpp: text assets
void RegisterLuaComponentClasses(); // LuaComponentBindings.cpp: LuaBehaviour, its records, the engine reset

} // namespace Tolvik::detail
