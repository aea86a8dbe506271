#include "ui/TolvikLuaTableView.h"

#include "engine/Debug.h"
#include "engine/GameObject.h"
#include "luabind/Class.h"
#include "luabind/LuaTableHandle.h"

#include <optional>

void TolvikLuaTableView::Awake() {
    tableView = GetComponent<TolvikTableViewImplementation>();
    if (luaInstance) return;
    if (LuaScriptPath.empty()) return;
    InitLua();
    if (TolvikTableViewImplementation* view = tableView.Get()) luaInstance.Set("tableView", view);
}

TolvikTableViewImplementation* TolvikLuaTableView::View(const char* operation) const {
    TolvikTableViewImplementation* view = tableView.Get();
    if (!view)
        engine::Debug::LogError(std::string("TolvikLuaTableView.") + operation +
                                ": no TolvikTableViewImplementation on '" + GetGameObject().GetName() + "'");
    return view;
}

void TolvikLuaTableView::SetItemCallback(const luabind::LuaValue& itemCallbackFunc) {
    if (auto* view = View("SetItemCallback")) view->SetItemCallback(itemCallbackFunc);
}

void TolvikLuaTableView::UpdateData(const std::vector<luabind::LuaValue>& items) {
    if (auto* view = View("UpdateData")) view->UpdateData(items);
}

void TolvikLuaTableView::AppendData(const std::vector<luabind::LuaValue>& items) {
    if (auto* view = View("AppendData")) view->AppendData(items);
}

void TolvikLuaTableView::ReloadData() {
    if (auto* view = View("ReloadData")) view->_tableView->ReloadData();
}

LUABIND_REGISTER(TolvikLuaTableView) {
    using List = std::optional<std::vector<luabind::LuaValue>>;
    auto items = [](const List& l) { return l ? *l : std::vector<luabind::LuaValue>{}; };
    luabind::Class<TolvikLuaTableView>("TolvikLuaTableView")
        .Method("SetItemCallback", &TolvikLuaTableView::SetItemCallback)
        .Method("UpdateData", [items](TolvikLuaTableView& self, List l) { self.UpdateData(items(l)); })
        .Method("SetData", [items](TolvikLuaTableView& self, List l) { self.SetData(items(l)); })
        .Method("AppendData", [items](TolvikLuaTableView& self, List l) { self.AppendData(items(l)); })
        .Method("ReloadData", &TolvikLuaTableView::ReloadData);
}
