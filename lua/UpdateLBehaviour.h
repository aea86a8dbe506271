// An LBehaviour that calls its instance's "Update" every frame.
#pragma once

#include "lua/LBehaviour.h"

namespace Tolvik {

class UpdateLBehaviour : public LBehaviour {
    ENGINE_OBJECT(UpdateLBehaviour, "Tolvik.UpdateLBehaviour", LBehaviour)
protected:
    void BindAction() override { cbUpdate = luaInst.Get<luabind::LuaFunctionHandle>("Update"); }
    void UnbindAction() override { cbUpdate = {}; }
    void Update() override { SafeCallLua(cbUpdate, luaInst); }

    luabind::LuaFunctionHandle cbUpdate;
};

} // namespace Tolvik
