#include "ui/TolvikLuaTabelViewCell.h"

#include "engine/GameObject.h"
#include "luabind/Class.h"
#include "luabind/LuaTableHandle.h"

void TolvikLuaTabelViewCell::Awake() {
    tableCell = GetComponent<TolvikTabelViewCell>();
    if (luaInstance) return;
    if (LuaScriptPath.empty()) return;
    InitLua();
    TolvikTabelViewCell* cell = tableCell.Get();
    if (!cell) return;
    luabind::LuaTableHandle inst = luaInstance;
    inst.Set("tableCell", cell);
    luabind::LuaValue update = inst.Get("UpdateData");
    updateContentFunc = update.IsFunction() ? update.AsFunction() : luabind::LuaFunctionHandle();
    luabind::LuaValue set = inst.Get("SetItemCallback");
    setItemCallback = set.IsFunction() ? set.AsFunction() : luabind::LuaFunctionHandle();
}

void TolvikLuaTabelViewCell::UpdateData(const luabind::LuaValue& data) {
    if (updateContentFunc) updateContentFunc.Call<void>(LuaInstance(), data);
}

void TolvikLuaTabelViewCell::SetItemCallback(const luabind::LuaValue& callback) {
    if (setItemCallback) setItemCallback.Call<void>(LuaInstance(), callback);
}

LUABIND_REGISTER(TolvikLuaTabelViewCell) {
    luabind::Class<TolvikLuaTabelViewCell>("TolvikLuaTabelViewCell")
        .Method("UpdateData", &TolvikLuaTabelViewCell::UpdateData)
        .Method("SetItemCallback", &TolvikLuaTabelViewCell::SetItemCallback);
}
