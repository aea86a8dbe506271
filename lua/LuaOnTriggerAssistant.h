// Forwards 3D trigger contacts to the instance's "OnTriggerEnter", "OnTriggerExit" and
// "OnTriggerStay"(instance, other collider).
#pragma once

#include "engine/Collision.h"
#include "lua/LuaAssistantBase.h"

class LuaOnTriggerAssistant : public LuaAssistantBase, public engine::ITriggerListener {
    ENGINE_OBJECT(LuaOnTriggerAssistant, "LuaOnTriggerAssistant", LuaAssistantBase)
public:
    void OnTriggerEnter(engine::Collider& other) override { Forward(onTriggerEnterFunc, &other); }

protected:
    void Awake() override {
        LuaAssistantBase::Awake();
        onTriggerEnterFunc = ReadFunction("OnTriggerEnter");
        onTriggerExitFunc = ReadFunction("OnTriggerExit");
        onTriggerStayFunc = ReadFunction("OnTriggerStay");
    }
    void OnDestroy() override {
        onTriggerEnterFunc = {};
        onTriggerExitFunc = {};
        onTriggerStayFunc = {};
    }
    void OnTriggerExit(engine::Collider& other) override { Forward(onTriggerExitFunc, &other); }
    void OnTriggerStay(engine::Collider& other) override { Forward(onTriggerStayFunc, &other); }

    luabind::LuaFunctionHandle onTriggerEnterFunc;
    luabind::LuaFunctionHandle onTriggerExitFunc;
    luabind::LuaFunctionHandle onTriggerStayFunc;
};
