// Joins a TolvikTabelViewCell to its Lua cell module: the module's "UpdateData" receives each row's
// item, its "SetItemCallback" the item callback. Both are read from the instance table once, in
// the creation callback; a module without them is skipped silently.
#pragma once

#include "lua/LuaBehaviour.h"
#include "luabind/LuaFunctionHandle.h"
#include "luabind/LuaValue.h"
#include "ui/TolvikTabelViewCell.h"

class TolvikLuaTabelViewCell : public LuaBehaviour {
    ENGINE_OBJECT(TolvikLuaTabelViewCell, "TolvikLuaTabelViewCell", LuaBehaviour)
public:
    engine::Ref<TolvikTabelViewCell> tableCell;
    luabind::LuaFunctionHandle updateContentFunc;
    luabind::LuaFunctionHandle setItemCallback;

    void UpdateData(const luabind::LuaValue& data);
    // Reaches the module at once, every time; nothing is stored.
    void SetItemCallback(const luabind::LuaValue& callback);

protected:
    void Awake() override;
};
