// Contexts and the alignment of the Tolvik.UI list and grid views.
#pragma once

#include "luabind/LuaValue.h"
#include "platform/ScrollViewExtension.h"

#include <functional>

namespace Tolvik::UI {

// Where an item stands in the viewport after a scroll or jump.
enum class Alignment : int { Upper = 0, Middle = 1, Lower = 2 };

// The position passed to the scroll-view extension; any other value centres the item.
inline float AlignmentPosition(Alignment alignment) {
    switch (alignment) {
    case Alignment::Upper:
        return 0.0f;
    case Alignment::Lower:
        return 1.0f;
    default:
        return 0.5f;
    }
}

// What a view shares with its cells: the selection, the click callback and the item callback.
class Context : public ScrollViewExt::ListContext {
public:
    int SelectedIndex = -1;
    std::function<void(int)> OnCellClicked;
    luabind::LuaValue OnCellCallback;
};

class GridContext : public ScrollViewExt::GridContext {
public:
    int SelectedIndex = -1;
    std::function<void(int)> OnCellClicked;
    luabind::LuaValue OnCellCallback;
};

} // namespace Tolvik::UI
