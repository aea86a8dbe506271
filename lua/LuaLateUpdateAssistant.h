// Forwards the late update to the instance's "LateUpdate"(instance).
#pragma once

#include "lua/LuaAssistantBase.h"

class LuaLateUpdateAssistant : public LuaAssistantBase {
    ENGINE_OBJECT(LuaLateUpdateAssistant, "LuaLateUpdateAssistant", LuaAssistantBase)
protected:
    void Awake() override {
        LuaAssistantBase::Awake();
        lateUpdateFunc = ReadFunction("LateUpdate");
    }
    void OnDestroy() override { lateUpdateFunc = {}; }
    void LateUpdate() override { Forward(lateUpdateFunc); }

    luabind::LuaFunctionHandle lateUpdateFunc;
};
