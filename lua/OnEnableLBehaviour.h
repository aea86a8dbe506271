// An LBehaviour that calls its instance's "OnEnable" and "OnDisable".
#pragma once

#include "lua/LBehaviour.h"

namespace Tolvik {

class OnEnableLBehaviour : public LBehaviour {
    ENGINE_OBJECT(OnEnableLBehaviour, "Tolvik.OnEnableLBehaviour", LBehaviour)
protected:
    void BindAction() override {
        cbOnDisable = luaInst.Get<luabind::LuaFunctionHandle>("OnDisable");
        cbOnEnable = luaInst.Get<luabind::LuaFunctionHandle>("OnEnable");
    }
    void UnbindAction() override {
        cbOnDisable = {};
        cbOnEnable = {};
    }
    void OnDisable() override { SafeCallLua(cbOnDisable, luaInst); }
    void OnEnable() override { SafeCallLua(cbOnEnable, luaInst); }

    luabind::LuaFunctionHandle cbOnDisable;
    luabind::LuaFunctionHandle cbOnEnable;
};

} // namespace Tolvik
