#include "lua/LuaAssistantBase.h"

void LuaAssistantBase::Awake() {
    luaBehaviour = GetComponent<LuaBehaviour>();
}

luabind::LuaFunctionHandle LuaAssistantBase::ReadFunction(const char* key) {
    LuaBehaviour* behaviour = luaBehaviour.Get();
    if (!behaviour) return {};
    if (behaviour->LuaEnvironmentGone()) return {}; // it outlived an engine reset
    return behaviour->LuaInstance().Get<luabind::LuaFunctionHandle>(key);
}

void LuaAssistantBase::Forward(const luabind::LuaFunctionHandle& f) {
    if (LuaBehaviour* behaviour = Receiver(f)) f.Call<void>(behaviour->luaInstance);
}

LuaBehaviour* LuaAssistantBase::Receiver(const luabind::LuaFunctionHandle& f) {
    LuaBehaviour* behaviour = luaBehaviour.Get();
    if (!behaviour) return nullptr;
    if (!behaviour->luaInstance) behaviour->InitLua();
    if (!behaviour->luaInstance || !f) return nullptr;
    if (behaviour->LuaEnvironmentGone() || f.EnvironmentDisposed()) return nullptr;
    return behaviour;
}
