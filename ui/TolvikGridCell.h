// A cell of the Tolvik.UI grid: hands each shown item to the Lua cell adapter on its object and
// reports clicks of its button with its item index.
#pragma once

#include "luabind/LuaValue.h"
#include "platform/ScrollViewExtension.h"
#include "ui/TolvikUIContext.h"

class LuaGridCell;

namespace Tolvik::UI {

class TolvikGridCell : public ScrollViewExt::GridCell<luabind::LuaValue, GridContext> {
    ENGINE_OBJECT(TolvikGridCell, "Tolvik.UI.TolvikGridCell", engine::Component)
public:
    engine::Ref<LuaGridCell> luaGridCell;

    void Initialize() override;
    void UpdateContent(const luabind::LuaValue& item) override;
};

} // namespace Tolvik::UI
