// Forwards the per-frame update to the instance's "Update"(instance).
#pragma once

#include "lua/LuaAssistantBase.h"

class LuaUpdateAssistant : public LuaAssistantBase {
    ENGINE_OBJECT(LuaUpdateAssistant, "LuaUpdateAssistant", LuaAssistantBase)
protected:
    void Awake() override {
        LuaAssistantBase::Awake();
        updateFunc = ReadFunction("Update");
    }
    void OnDestroy() override { updateFunc = {}; }
    void Update() override { Forward(updateFunc); }

    luabind::LuaFunctionHandle updateFunc;
};
