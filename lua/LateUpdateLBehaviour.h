// An LBehaviour that calls its instance's "LateUpdate" every frame, after the updates.
#pragma once

#include "lua/LBehaviour.h"

namespace Tolvik {

class LateUpdateLBehaviour : public LBehaviour {
    ENGINE_OBJECT(LateUpdateLBehaviour, "Tolvik.LateUpdateLBehaviour", LBehaviour)
protected:
    void BindAction() override { cbLateUpdate = luaInst.Get<luabind::LuaFunctionHandle>("LateUpdate"); }
    void UnbindAction() override { cbLateUpdate = {}; }
    void LateUpdate() override { SafeCallLua(cbLateUpdate, luaInst); }

    luabind::LuaFunctionHandle cbLateUpdate;
};

} // namespace Tolvik
