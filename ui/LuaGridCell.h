// Joins a Tolvik.UI grid cell to its Lua cell module ("girdCell" in the instance table).
#pragma once

#include "lua/LuaBehaviour.h"
#include "luabind/LuaFunctionHandle.h"
#include "luabind/LuaValue.h"
#include "ui/TolvikGridCell.h"

class LuaGridCell : public LuaBehaviour {
    ENGINE_OBJECT(LuaGridCell, "LuaGridCell", LuaBehaviour)
public:
    engine::Ref<Tolvik::UI::TolvikGridCell> girdCell;
    luabind::LuaFunctionHandle updateContentFunc;
    luabind::LuaFunctionHandle setItemCallback;
    // Handed over by the cell; it reaches the Lua module only in the creation callback.
    luabind::LuaValue itemCallback;

    void UpdateData(const luabind::LuaValue& data);
    void SetItemCallback(const luabind::LuaValue& callback) { itemCallback = callback; }

protected:
    void Awake() override;
};
