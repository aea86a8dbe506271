// Forwards 2D collisions to the instance's "OnCollisionEnter2D", "OnCollisionExit2D" and
// "OnCollisionStay2D"(instance, 2D collision record).
#pragma once

#include "engine/Collision.h"
#include "lua/LuaAssistantBase.h"

class LuaOnCollision2DAssistant : public LuaAssistantBase, public engine::ICollision2DListener {
    ENGINE_OBJECT(LuaOnCollision2DAssistant, "LuaOnCollision2DAssistant", LuaAssistantBase)
public:
    void OnCollisionEnter2D(engine::Collision2D& collision) override {
        Forward(onCollisionEnterFunc, collision);
    }
    void OnCollisionExit2D(engine::Collision2D& collision) override {
        Forward(onCollisionExitFunc, collision);
    }

protected:
    void Awake() override {
        LuaAssistantBase::Awake();
        onCollisionEnterFunc = ReadFunction("OnCollisionEnter2D");
        onCollisionExitFunc = ReadFunction("OnCollisionExit2D");
        onCollisionStayFunc = ReadFunction("OnCollisionStay2D");
    }
    void OnDestroy() override {
        onCollisionEnterFunc = {};
        onCollisionExitFunc = {};
        onCollisionStayFunc = {};
    }
    void OnCollisionStay2D(engine::Collision2D& collision) override {
        Forward(onCollisionStayFunc, collision);
    }

    luabind::LuaFunctionHandle onCollisionEnterFunc;
    luabind::LuaFunctionHandle onCollisionExitFunc;
    luabind::LuaFunctionHandle onCollisionStayFunc;
};
