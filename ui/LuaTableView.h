// Lets Lua fill a Tolvik.UI list: puts the list under "tableView" in the Lua instance table,
// forwards items and the item callback, and passes cell clicks to Lua's click function.
#pragma once

#include "lua/LuaBehaviour.h"
#include "luabind/LuaValue.h"
#include "ui/TolvikTableView.h"

#include <functional>
#include <vector>

class LuaTableView : public LuaBehaviour {
    ENGINE_OBJECT(LuaTableView, "LuaTableView", LuaBehaviour)
public:
    engine::Ref<Tolvik::UI::TolvikTableView> tableView;
    std::function<void(int)> clickItemFunc;

    void SetClickCallback(std::function<void(int)> func) { clickItemFunc = std::move(func); }
    void ClickItem(int index) {
        if (clickItemFunc) clickItemFunc(index);
    }
    void SetItemCallback(const luabind::LuaValue& itemCallbackFunc);
    void UpdateData(const std::vector<luabind::LuaValue>& items);
    // Replaces the items at the end of the current frame.
    void InitData(std::vector<luabind::LuaValue> items);

protected:
    void Awake() override;

private:
    engine::Routine InitDataEndOfFrame(std::vector<luabind::LuaValue> items);
    Tolvik::UI::TolvikTableView* View(const char* operation) const;
};
