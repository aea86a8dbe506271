#include "lua/LuaAssistantBase.h"

void LuaAssistantBase::Awake() { luaBehaviour = GetComponent<LuaBehaviour>(); }

luabind::LuaFunctionHandle LuaAssistantBase::ReadFunction(const char* key) {
    LuaBehaviour* behaviour = luaBehaviour.Get();
    if (!behaviour) return {};
    if (behaviour->LuaEnvironmentGone()) return {}; // it outlived an engine reset
    return behaviour->LuaInstance().Get<luabind::LuaFunctionHandle>(key);
}
