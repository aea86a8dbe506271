// Tolvik.UI.TolvikGridView: a scrolling grid of Lua items on the scroll-view extension, with
// selection, paddings and spacings, and scrolls or jumps to the row of an item.
#pragma once

#include "engine/GameObject.h"
#include "luabind/LuaValue.h"
#include "platform/ScrollViewExtension.h"
#include "ui/TolvikGridCell.h"
#include "ui/TolvikUIContext.h"

namespace Tolvik::UI {

class TolvikGridView : public ScrollViewExt::GridView<luabind::LuaValue, GridContext, TolvikGridCell> {
    ENGINE_OBJECT(TolvikGridView, "Tolvik.UI.TolvikGridView", engine::Component)
public:
    // The row type of the grid.
    class CellGroup : public ScrollViewExt::DefaultCellGroup {
        ENGINE_OBJECT(CellGroup, "Tolvik.UI.TolvikGridView.CellGroup", ScrollViewExt::DefaultCellGroup)
    };

    static void DeclareFields(engine::FieldList<TolvikGridView>& fields);

    engine::Ref<TolvikGridCell> cellPrefab;

    void RefreshData() { Refresh(); }
    void UpdateSelection(int index);
    void OnCellClicked(std::function<void(int)> callback) { Context()->OnCellClicked = std::move(callback); }
    void OnCellCallback(const luabind::LuaValue& callback) { Context()->OnCellCallback = callback; }
    void ScrollTo(int index, float duration, ScrollViewExt::Ease easing, Alignment alignment);
    void JumpTo(int index, Alignment alignment);

    float GetPaddingTop() const { return paddingHead_; }
    void SetPaddingTop(float v) {
        paddingHead_ = ScrollViewExt::CheckedLength("PaddingTop", v, ScrollViewExt::LengthKind::Gap);
        Relayout();
    }
    float GetPaddingBottom() const { return paddingTail_; }
    void SetPaddingBottom(float v) {
        paddingTail_ = ScrollViewExt::CheckedLength("PaddingBottom", v, ScrollViewExt::LengthKind::Gap);
        Relayout();
    }
    float GetSpacingY() const { return spacing_; }
    void SetSpacingY(float v) {
        spacing_ = ScrollViewExt::CheckedLength("SpacingY", v, ScrollViewExt::LengthKind::Gap);
        Relayout();
    }
    float GetSpacingX() const { return spacingX_; }
    void SetSpacingX(float v) {
        spacingX_ = ScrollViewExt::CheckedLength("SpacingX", v, ScrollViewExt::LengthKind::Gap);
        Relayout();
    }

protected:
    void SetupCellTemplate() override { Setup<CellGroup>(cellPrefab.Get()); }
};

} // namespace Tolvik::UI
