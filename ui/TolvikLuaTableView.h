// Lets Lua fill the expandable-row table: puts the TolvikTableViewImplementation of its object
// into the Lua instance table under "tableView" and forwards items and the item callback to it.
#pragma once

#include "lua/LuaBehaviour.h"
#include "luabind/LuaValue.h"
#include "ui/TolvikTableViewImplementation.h"

#include <vector>

class TolvikLuaTableView : public LuaBehaviour {
    ENGINE_OBJECT(TolvikLuaTableView, "TolvikLuaTableView", LuaBehaviour)
public:
    engine::Ref<TolvikTableViewImplementation> tableView;

    void SetItemCallback(const luabind::LuaValue& itemCallbackFunc);
    void UpdateData(const std::vector<luabind::LuaValue>& items);
    void SetData(const std::vector<luabind::LuaValue>& items) { UpdateData(items); }
    void AppendData(const std::vector<luabind::LuaValue>& items);
    void ReloadData();

protected:
    void Awake() override;

private:
    // The bound view, or null after an error in the engine log naming `operation`.
    TolvikTableViewImplementation* View(const char* operation) const;
};
