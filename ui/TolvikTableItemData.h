// One row of the expandable-row table: its sizes, expand state and the item Lua handed in.
#pragma once

#include "luabind/LuaValue.h"

#include <functional>
#include <string>

class TolvikTableItemData {
public:
    std::string text;
    int rarity = 0;
    bool isFavorite = false;
    // The row's current size along the scroll axis, answered to the table.
    float scalar = 0;
    int spriteIndex = 0;
    float scalarBeforeExpand = 0;
    float scalarAfterExpand = 0;
    // The state the expand animation moves towards.
    bool isExpanded = false;
    // Called with the row index when the row's expand button is pressed.
    std::function<void(int)> onExpand;
    luabind::LuaValue itemData;
    // The item callback in force when the row was made; nil for none.
    luabind::LuaValue itemCallback;
};
