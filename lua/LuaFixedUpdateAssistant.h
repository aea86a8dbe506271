// Forwards the fixed-step update to the instance's "FixedUpdate"(instance).
#pragma once

#include "lua/LuaAssistantBase.h"

class LuaFixedUpdateAssistant : public LuaAssistantBase {
    ENGINE_OBJECT(LuaFixedUpdateAssistant, "LuaFixedUpdateAssistant", LuaAssistantBase)
protected:
    void Awake() override {
        LuaAssistantBase::Awake();
        fixedUpdateFunc = ReadFunction("FixedUpdate");
    }
    void OnDestroy() override { fixedUpdateFunc = {}; }
    void FixedUpdate() override { Forward(fixedUpdateFunc); }

    luabind::LuaFunctionHandle fixedUpdateFunc;
};
