// An LBehaviour that calls its instance's "FixedUpdate" every fixed step.
#pragma once

#include "lua/LBehaviour.h"

namespace Tolvik {

class FixedUpdateLBehaviour : public LBehaviour {
    ENGINE_OBJECT(FixedUpdateLBehaviour, "Tolvik.FixedUpdateLBehaviour", LBehaviour)
protected:
    void BindAction() override { cbFixedUpdate = luaInst.Get<luabind::LuaFunctionHandle>("FixedUpdate"); }
    void UnbindAction() override { cbFixedUpdate = {}; }
    void FixedUpdate() override { SafeCallLua(cbFixedUpdate, luaInst); }

    luabind::LuaFunctionHandle cbFixedUpdate;
};

} // namespace Tolvik
