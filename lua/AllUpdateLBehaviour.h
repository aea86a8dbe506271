// An LBehaviour that calls its instance's "Update", "FixedUpdate" and "LateUpdate".
#pragma once

#include "lua/LBehaviour.h"

namespace Tolvik {

class AllUpdateLBehaviour : public LBehaviour {
    ENGINE_OBJECT(AllUpdateLBehaviour, "Tolvik.AllUpdateLBehaviour", LBehaviour)
protected:
    void BindAction() override {
        cbUpdate = luaInst.Get<luabind::LuaFunctionHandle>("Update");
        cbFixedUpdate = luaInst.Get<luabind::LuaFunctionHandle>("FixedUpdate");
        cbLateUpdate = luaInst.Get<luabind::LuaFunctionHandle>("LateUpdate");
    }
    void UnbindAction() override {
        cbUpdate = {};
        cbFixedUpdate = {};
        cbLateUpdate = {};
    }
    void Update() override { SafeCallLua(cbUpdate, luaInst); }
    void FixedUpdate() override { SafeCallLua(cbFixedUpdate, luaInst); }
    void LateUpdate() override { SafeCallLua(cbLateUpdate, luaInst); }

    luabind::LuaFunctionHandle cbUpdate;
    luabind::LuaFunctionHandle cbFixedUpdate;
    luabind::LuaFunctionHandle cbLateUpdate;
};

} // namespace Tolvik
