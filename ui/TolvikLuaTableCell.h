// Joins a Tolvik.UI list cell to its Lua cell module ("tableCell" in the instance table).
#pragma once

#include "lua/LuaBehaviour.h"
#include "luabind/LuaFunctionHandle.h"
#include "luabind/LuaValue.h"
#include "ui/TolvikTableCell.h"

class TolvikLuaTableCell : public LuaBehaviour {
    ENGINE_OBJECT(TolvikLuaTableCell, "TolvikLuaTableCell", LuaBehaviour)
public:
    engine::Ref<Tolvik::UI::TolvikTableCell> tableCell;
    luabind::LuaFunctionHandle updateContentFunc;
    luabind::LuaFunctionHandle setItemCallback;
    // Handed over by the cell; it reaches the Lua module only in the creation callback.
    luabind::LuaValue itemCallback;

    void UpdateData(const luabind::LuaValue& data);
    void SetItemCallback(const luabind::LuaValue& callback) { itemCallback = callback; }

protected:
    void Awake() override;
};
