// The Lua view adapters of the Tolvik.UI list and grid.
#include "engine/Debug.h"
#include "engine/GameObject.h"
#include "luabind/Class.h"
#include "luabind/LuaFunctionHandle.h"
#include "luabind/LuaTableHandle.h"
#include "ui/LuaGridView.h"
#include "ui/LuaTableView.h"

#include <optional>

namespace {

// The bound view, or null after an error in the engine log: the adapters expect their view on
// the same object.
template <class View>
View* Bound(const engine::Ref<View>& view, const engine::Component& adapter, const char* operation) {
    if (View* v = view.Get()) return v;
    engine::Debug::LogError(adapter.GetType().FullName() + "." + operation + ": no view on '" +
                            adapter.GetGameObject().GetName() + "'");
    return nullptr;
}

// Creation steps the view adapters share: hook the clicks, bind Lua, put the view under `key`.
template <class Adapter, class View>
void ConnectView(Adapter& adapter, View* view, const char* key) {
    if (view) {
        engine::Ref<Adapter> self(&adapter);
        view->OnCellClicked([self](int index) {
            if (Adapter* a = self.Get()) a->ClickItem(index);
        });
    }
    if (adapter.luaInstance) return;
    if (adapter.LuaScriptPath.empty()) return;
    adapter.InitLua();
    if (view) adapter.luaInstance.Set(key, view);
}

std::vector<luabind::LuaValue> Items(const std::optional<std::vector<luabind::LuaValue>>& items) {
    return items ? *items : std::vector<luabind::LuaValue>{};
}

} // namespace

// ---- LuaTableView ----

void LuaTableView::Awake() {
    tableView = GetComponent<Tolvik::UI::TolvikTableView>();
    ConnectView(*this, tableView.Get(), "tableView");
}

Tolvik::UI::TolvikTableView* LuaTableView::View(const char* operation) const {
    return Bound(tableView, *this, operation);
}

void LuaTableView::SetItemCallback(const luabind::LuaValue& itemCallbackFunc) {
    if (auto* view = View("SetItemCallback")) view->OnCellCallback(itemCallbackFunc);
}

void LuaTableView::UpdateData(const std::vector<luabind::LuaValue>& items) {
    if (auto* view = View("UpdateData")) view->UpdateData(items);
}

void LuaTableView::InitData(std::vector<luabind::LuaValue> items) {
    StartRoutine(InitDataEndOfFrame(std::move(items)));
}

engine::Routine LuaTableView::InitDataEndOfFrame(std::vector<luabind::LuaValue> items) {
    co_await engine::EndOfFrame{};
    UpdateData(items);
}

// ---- LuaGridView ----

void LuaGridView::Awake() {
    gridView = GetComponent<Tolvik::UI::TolvikGridView>();
    ConnectView(*this, gridView.Get(), "gridView");
}

Tolvik::UI::TolvikGridView* LuaGridView::View(const char* operation) const {
    return Bound(gridView, *this, operation);
}

void LuaGridView::SetItemCallback(const luabind::LuaValue& itemCallbackFunc) {
    if (auto* view = View("SetItemCallback")) view->OnCellCallback(itemCallbackFunc);
}

void LuaGridView::UpdateData(const std::vector<luabind::LuaValue>& items) {
    if (auto* view = View("UpdateData")) view->UpdateContents(items);
}

void LuaGridView::RefreshData() {
    if (auto* view = View("RefreshData")) view->RefreshData();
}

void LuaGridView::InitData(std::vector<luabind::LuaValue> items) {
    StartRoutine(InitDataEndOfFrame(std::move(items)));
}

engine::Routine LuaGridView::InitDataEndOfFrame(std::vector<luabind::LuaValue> items) {
    co_await engine::EndOfFrame{};
    UpdateData(items);
}

LUABIND_REGISTER(LuaViewAdapters) {
    using List = std::optional<std::vector<luabind::LuaValue>>;
    luabind::Class<LuaTableView>("LuaTableView")
        .Method("SetClickCallback", &LuaTableView::SetClickCallback)
        .Method("ClickItem", &LuaTableView::ClickItem)
        .Method("SetItemCallback", &LuaTableView::SetItemCallback)
        .Method("UpdateData", [](LuaTableView& a, List items) { a.UpdateData(Items(items)); })
        .Method("InitData", [](LuaTableView& a, List items) { a.InitData(Items(items)); });
    luabind::Class<LuaGridView>("LuaGridView")
        .Method("SetClickCallback", &LuaGridView::SetClickCallback)
        .Method("SetItemCallback", &LuaGridView::SetItemCallback)
        .Method("ClickItem", &LuaGridView::ClickItem)
        .Method("UpdateData", [](LuaGridView& a, List items) { a.UpdateData(Items(items)); })
        .Method("RefreshData", &LuaGridView::RefreshData)
        .Method("InitData", [](LuaGridView& a, List items) { a.InitData(Items(items)); });
}
