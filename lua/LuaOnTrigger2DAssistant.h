// Forwards 2D trigger contacts to the instance's "OnTriggerEnter2D", "OnTriggerExit2D" and
// "OnTriggerStay2D"(instance, other 2D collider).
#pragma once

#include "engine/Collision.h"
#include "lua/LuaAssistantBase.h"

class LuaOnTrigger2DAssistant : public LuaAssistantBase, public engine::ITrigger2DListener {
    ENGINE_OBJECT(LuaOnTrigger2DAssistant, "LuaOnTrigger2DAssistant", LuaAssistantBase)
public:
    void OnTriggerEnter2D(engine::Collider2D& other) override { Forward(onTriggerEnterFunc, &other); }

protected:
    void Awake() override {
        LuaAssistantBase::Awake();
        onTriggerEnterFunc = ReadFunction("OnTriggerEnter2D");
        onTriggerExitFunc = ReadFunction("OnTriggerExit2D");
        onTriggerStayFunc = ReadFunction("OnTriggerStay2D");
    }
    void OnDestroy() override {
        onTriggerEnterFunc = {};
        onTriggerExitFunc = {};
        onTriggerStayFunc = {};
    }
    void OnTriggerExit2D(engine::Collider2D& other) override { Forward(onTriggerExitFunc, &other); }
    void OnTriggerStay2D(engine::Collider2D& other) override { Forward(onTriggerStayFunc, &other); }

    luabind::LuaFunctionHandle onTriggerEnterFunc;
    luabind::LuaFunctionHandle onTriggerExitFunc;
    luabind::LuaFunctionHandle onTriggerStayFunc;
};
