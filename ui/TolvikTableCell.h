// A cell of the Tolvik.UI list: hands each shown item to the Lua cell adapter on its object and
// reports clicks of its button with its item index.
#pragma once

#include "engine/Fields.h"
#include "luabind/LuaValue.h"
#include "platform/ScrollViewExtension.h"
#include "ui/TolvikUIContext.h"

class TolvikLuaTableCell;

namespace Tolvik::UI {

class TolvikTableCell : public ScrollViewExt::ListCell<luabind::LuaValue, Context> {
    ENGINE_OBJECT(TolvikTableCell, "Tolvik.UI.TolvikTableCell", engine::Component)
public:
    engine::Ref<TolvikLuaTableCell> luaTableCell;

    void Initialize() override;
    void UpdateContent(const luabind::LuaValue& item) override;
};

} // namespace Tolvik::UI
