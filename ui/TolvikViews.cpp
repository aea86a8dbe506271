// The Tolvik.UI list and grid views.
#include "engine/Fields.h"
#include "luabind/Class.h"
#include "luabind/LuaFunctionHandle.h"
#include "ui/TolvikGridView.h"
#include "ui/TolvikTableView.h"

#include <optional>

namespace Tolvik::UI {

void TolvikTableView::DeclareFields(engine::FieldList<TolvikTableView>& fields) {
    fields.Add("cellSize", &TolvikTableView::cellSize)
        .Add("cellPrefab", &TolvikTableView::cellPrefab)
        .Add("container", &TolvikTableView::container);
    DeclareScrollerFields(fields);
}

void TolvikTableView::UpdateSelection(int index) {
    if (index == Context()->SelectedIndex) return;
    Context()->SelectedIndex = index;
    Refresh();
}

void TolvikTableView::ScrollTo(int index, float duration, ScrollViewExt::Ease easing, Alignment alignment) {
    CheckDuration(duration); // before the selection changes
    UpdateSelection(index);
    ListView::ScrollTo(index, duration, easing, AlignmentPosition(alignment));
}

void TolvikTableView::JumpTo(int index, Alignment alignment) {
    UpdateSelection(index);
    ListView::JumpTo(index, AlignmentPosition(alignment));
}

void TolvikTableView::ScrollToIndex(int index) {
    UpdateSelection(index);
    ListView::ScrollTo(index, 0.3f, ScrollViewExt::Ease::InOutQuint, 0.5f);
}

void TolvikGridView::DeclareFields(engine::FieldList<TolvikGridView>& fields) {
    fields.Add("cellPrefab", &TolvikGridView::cellPrefab);
    DeclareGridFields(fields);
}

void TolvikGridView::UpdateSelection(int index) {
    if (index == Context()->SelectedIndex) return;
    Context()->SelectedIndex = index;
    Refresh();
}

void TolvikGridView::ScrollTo(int index, float duration, ScrollViewExt::Ease easing, Alignment alignment) {
    CheckDuration(duration); // before the selection changes
    UpdateSelection(index);
    GridView::ScrollTo(index, duration, easing, AlignmentPosition(alignment));
}

void TolvikGridView::JumpTo(int index, Alignment alignment) {
    UpdateSelection(index);
    GridView::JumpTo(index, AlignmentPosition(alignment));
}

} // namespace Tolvik::UI

LUABIND_REGISTER(TolvikViews) {
    using ScrollViewExt::Ease;
    using Tolvik::UI::Alignment;
    using Tolvik::UI::TolvikGridView;
    using Tolvik::UI::TolvikTableView;
    using List = std::optional<std::vector<luabind::LuaValue>>;
    luabind::Class<TolvikTableView>("Tolvik.UI.TolvikTableView")
        .Method("UpdateData",
                [](TolvikTableView& v, List items) {
                    v.UpdateData(items ? *items : std::vector<luabind::LuaValue>{});
                })
        .Method("OnCellClicked", &TolvikTableView::OnCellClicked)
        .Method("OnCellCallback", &TolvikTableView::OnCellCallback)
        .Method("ScrollTo", &TolvikTableView::ScrollTo)
        .Method("JumpTo", &TolvikTableView::JumpTo)
        .Method("ScrollToIndex", &TolvikTableView::ScrollToIndex)
        .Property("PaddingTop", &TolvikTableView::GetPaddingTop, &TolvikTableView::SetPaddingTop)
        .Property("PaddingBottom", &TolvikTableView::GetPaddingBottom, &TolvikTableView::SetPaddingBottom)
        .Property("Spacing", &TolvikTableView::GetSpacing, &TolvikTableView::SetSpacing)
        .Property("DataCount", &TolvikTableView::DataCount);
    luabind::Class<TolvikGridView>("Tolvik.UI.TolvikGridView")
        .Method("RefreshData", &TolvikGridView::RefreshData)
        .Method("UpdateSelection", &TolvikGridView::UpdateSelection)
        .Method("OnCellClicked", &TolvikGridView::OnCellClicked)
        .Method("OnCellCallback", &TolvikGridView::OnCellCallback)
        .Method("ScrollTo", &TolvikGridView::ScrollTo)
        .Method("JumpTo", &TolvikGridView::JumpTo)
        .Property("PaddingTop", &TolvikGridView::GetPaddingTop, &TolvikGridView::SetPaddingTop)
        .Property("PaddingBottom", &TolvikGridView::GetPaddingBottom, &TolvikGridView::SetPaddingBottom)
        .Property("SpacingY", &TolvikGridView::GetSpacingY, &TolvikGridView::SetSpacingY)
        .Property("SpacingX", &TolvikGridView::GetSpacingX, &TolvikGridView::SetSpacingX);
}
