// Tolvik.UI.TolvikTableView: a scrolling list of Lua items on the scroll-view extension, with
// selection, padding and spacing, and scrolls or jumps to an item with a named alignment.
#pragma once

#include "engine/GameObject.h"
#include "luabind/LuaValue.h"
#include "platform/ScrollViewExtension.h"
#include "ui/TolvikTableCell.h"
#include "ui/TolvikUIContext.h"

#include <vector>

namespace Tolvik::UI {

class TolvikTableView : public ScrollViewExt::ListView<luabind::LuaValue, Context, TolvikTableCell> {
    ENGINE_OBJECT(TolvikTableView, "Tolvik.UI.TolvikTableView", engine::Component)
public:
    static void DeclareFields(engine::FieldList<TolvikTableView>& fields);

    ScrollViewExt::Length<ScrollViewExt::LengthKind::Extent> cellSize = 100;
    engine::Ref<engine::GameObject> cellPrefab;
    // Cells are made under this object; the view's own object when unset.
    engine::Ref<engine::Transform> container;

    int DataCount() const { return static_cast<int>(ItemsSource().size()); }
    void UpdateData(const std::vector<luabind::LuaValue>& items) { UpdateContents(items); }
    void OnCellClicked(std::function<void(int)> callback) { Context()->OnCellClicked = std::move(callback); }
    void OnCellCallback(const luabind::LuaValue& callback) { Context()->OnCellCallback = callback; }
    void ScrollTo(int index, float duration, ScrollViewExt::Ease easing, Alignment alignment);
    void JumpTo(int index, Alignment alignment);
    void ScrollToIndex(int index);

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
    float GetSpacing() const { return spacing_; }
    void SetSpacing(float v) {
        spacing_ = ScrollViewExt::CheckedLength("Spacing", v, ScrollViewExt::LengthKind::Gap);
        Relayout();
    }

protected:
    // Raises when the template is unset or gone.
    engine::GameObject* CellPrefab() const override { return &cellPrefab.Checked(); }
    float CellSize() const override { return cellSize; }
    engine::Transform* CellContainer() const override {
        engine::Transform* c = container.Get();
        return c ? c : &GetTransform();
    }

private:
    void UpdateSelection(int index);
};

} // namespace Tolvik::UI
