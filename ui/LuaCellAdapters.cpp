// The Lua cell adapters of the list and grid cells, and the cells themselves.
#include "engine/GameObject.h"
#include "engine/UIButton.h"
#include "luabind/Class.h"
#include "luabind/LuaTableHandle.h"
#include "ui/LuaGridCell.h"
#include "ui/TolvikGridCell.h"
#include "ui/TolvikLuaTableCell.h"
#include "ui/TolvikTableCell.h"

namespace {

luabind::LuaFunctionHandle FunctionOf(const luabind::LuaTableHandle& inst, const char* name) {
    luabind::LuaValue v = inst.Get(name);
    return v.IsFunction() ? v.AsFunction() : luabind::LuaFunctionHandle();
}

// The creation steps the cell adapters share: bind Lua, put the cell under `key`, read the two
// functions and hand over an item callback stored before.
template <class Adapter, class Cell>
void ConnectCell(Adapter& adapter, Cell* cell, const char* key) {
    if (adapter.luaInstance) return;
    if (adapter.LuaScriptPath.empty()) return;
    adapter.InitLua();
    if (!cell) return;
    luabind::LuaTableHandle inst = adapter.luaInstance;
    inst.Set(key, cell);
    adapter.updateContentFunc = FunctionOf(inst, "UpdateData");
    adapter.setItemCallback = FunctionOf(inst, "SetItemCallback");
    if (adapter.setItemCallback && !adapter.itemCallback.IsNil())
        adapter.setItemCallback.template Call<void>(inst, adapter.itemCallback);
}

// The click listener of a cell's button: the context's click callback with the cell's index then.
template <class Cell>
void HookButton(Cell& cell) {
    auto* button = cell.template GetComponent<engine::UIButton>();
    if (!button) return;
    engine::Ref<Cell> self(&cell);
    button->onClick.AddListener([self] {
        Cell* c = self.Get();
        if (!c) return;
        const auto& context = c->Context();
        if (context && context->OnCellClicked) context->OnCellClicked(c->Index());
    });
}

} // namespace

void TolvikLuaTableCell::Awake() {
    tableCell = GetComponent<Tolvik::UI::TolvikTableCell>();
    ConnectCell(*this, tableCell.Get(), "tableCell");
}

void TolvikLuaTableCell::UpdateData(const luabind::LuaValue& data) {
    if (updateContentFunc) updateContentFunc.Call<void>(LuaInstance(), data);
}

void LuaGridCell::Awake() {
    girdCell = GetComponent<Tolvik::UI::TolvikGridCell>();
    ConnectCell(*this, girdCell.Get(), "girdCell");
}

void LuaGridCell::UpdateData(const luabind::LuaValue& data) {
    if (updateContentFunc) updateContentFunc.Call<void>(LuaInstance(), data);
}

namespace Tolvik::UI {

void TolvikTableCell::Initialize() {
    luaTableCell = GetComponent<TolvikLuaTableCell>();
    if (TolvikLuaTableCell* adapter = luaTableCell.Get()) adapter->SetItemCallback(Context()->OnCellCallback);
    HookButton(*this);
}

void TolvikTableCell::UpdateContent(const luabind::LuaValue& item) {
    if (TolvikLuaTableCell* adapter = luaTableCell.Get()) adapter->UpdateData(item);
}

void TolvikGridCell::Initialize() {
    luaGridCell = GetComponent<LuaGridCell>();
    if (LuaGridCell* adapter = luaGridCell.Get()) adapter->SetItemCallback(Context()->OnCellCallback);
    HookButton(*this);
}

void TolvikGridCell::UpdateContent(const luabind::LuaValue& item) {
    if (LuaGridCell* adapter = luaGridCell.Get()) adapter->UpdateData(item);
}

} // namespace Tolvik::UI

LUABIND_REGISTER(LuaCellAdapters) {
    luabind::Class<TolvikLuaTableCell>("TolvikLuaTableCell")
        .Method("UpdateData", &TolvikLuaTableCell::UpdateData)
        .Method("SetItemCallback", &TolvikLuaTableCell::SetItemCallback);
    luabind::Class<LuaGridCell>("LuaGridCell")
        .Method("UpdateData", &LuaGridCell::UpdateData)
        .Method("SetItemCallback", &LuaGridCell::SetItemCallback);
    luabind::Class<Tolvik::UI::TolvikTableCell>("Tolvik.UI.TolvikTableCell")
        .Property("Index", [](const Tolvik::UI::TolvikTableCell& c) { return c.Index(); });
    luabind::Class<Tolvik::UI::TolvikGridCell>("Tolvik.UI.TolvikGridCell")
        .Property("Index", [](const Tolvik::UI::TolvikGridCell& c) { return c.Index(); });
}
