// Forwards 3D collisions to the instance's "OnCollisionEnter", "OnCollisionExit" and
// "OnCollisionStay"(instance, collision record).
#pragma once

#include "engine/Collision.h"
#include "lua/LuaAssistantBase.h"

class LuaOnCollisionAssistant : public LuaAssistantBase, public engine::ICollisionListener {
    ENGINE_OBJECT(LuaOnCollisionAssistant, "LuaOnCollisionAssistant", LuaAssistantBase)
public:
    void OnCollisionEnter(engine::Collision& collision) override { Forward(onCollisionEnterFunc, collision); }
    void OnCollisionExit(engine::Collision& collision) override { Forward(onCollisionExitFunc, collision); }

protected:
    void Awake() override {
        LuaAssistantBase::Awake();
        onCollisionEnterFunc = ReadFunction("OnCollisionEnter");
        onCollisionExitFunc = ReadFunction("OnCollisionExit");
        onCollisionStayFunc = ReadFunction("OnCollisionStay");
    }
    void OnDestroy() override {
        onCollisionEnterFunc = {};
        onCollisionExitFunc = {};
        onCollisionStayFunc = {};
    }
    void OnCollisionStay(engine::Collision& collision) override { Forward(onCollisionStayFunc, collision); }

    luabind::LuaFunctionHandle onCollisionEnterFunc;
    luabind::LuaFunctionHandle onCollisionExitFunc;
    luabind::LuaFunctionHandle onCollisionStayFunc;
};
