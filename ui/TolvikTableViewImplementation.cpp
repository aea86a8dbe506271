#include "ui/TolvikTableViewImplementation.h"

#include "engine/Fields.h"
#include "engine/Time.h"
#include "luabind/Class.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {
bool ApproximatelyOne(float t) {
    return std::fabs(1 - t) <
           std::max(1e-6f * std::max(std::fabs(t), 1.0f), std::numeric_limits<float>::denorm_min() * 8);
}
} // namespace

void TolvikTableViewImplementation::DeclareFields(engine::FieldList<TolvikTableViewImplementation>& fields) {
    fields.Add("_tableView", &TolvikTableViewImplementation::_tableView)
        .Add("_imageCellPrefab", &TolvikTableViewImplementation::_imageCellPrefab)
        .Add("_cellScalar", &TolvikTableViewImplementation::_cellScalar)
        .Add("_cellScalarExpand", &TolvikTableViewImplementation::_cellScalarExpand)
        .Add("_cellCloseExpand", &TolvikTableViewImplementation::_cellCloseExpand);
}

void TolvikTableViewImplementation::Awake() {
    UIKit::UITableView& table = *_tableView;
    table.SetDataSource(this);
    table.SetMarginDataSource(this);
    table.SetDelegate(this);
}

std::shared_ptr<TolvikTableItemData> TolvikTableViewImplementation::MakeRow(const luabind::LuaValue& item) {
    auto row = std::make_shared<TolvikTableItemData>();
    row->scalar = _cellScalar;
    row->scalarBeforeExpand = _cellScalar;
    row->scalarAfterExpand = _cellScalarExpand;
    row->isExpanded = false;
    engine::Ref<TolvikTableViewImplementation> self(this);
    row->onExpand = [self](int index) {
        if (TolvikTableViewImplementation* impl = self.Get()) impl->Expand(index);
    };
    row->itemData = item;
    row->itemCallback = itemCallbackFunc;
    return row;
}

void TolvikTableViewImplementation::UpdateData(const std::vector<luabind::LuaValue>& items) {
    UIKit::UITableView& table = *_tableView;
    table.UnloadData();
    _tab1DataList.clear();
    if (items.empty()) {
        table.ReloadData();
        return;
    }
    for (const luabind::LuaValue& item : items)
        _tab1DataList.push_back(MakeRow(item));
    table.ReloadData(0);
    table.ScrollToCellAtIndex(0, true);
}

void TolvikTableViewImplementation::AppendData(const std::vector<luabind::LuaValue>& items) {
    for (const luabind::LuaValue& item : items)
        _tab1DataList.push_back(MakeRow(item));
    _tableView->AppendData();
}

UIKit::UITableViewCell* TolvikTableViewImplementation::CellAtIndexInTableView(UIKit::UITableView& tableView,
                                                                              int) {
    return tableView.ReuseOrCreateCell(&_imageCellPrefab.Checked(),
                                       UIKit::UITableViewCellLifeCycle::RecycleWhenDisappeared, true);
}

float TolvikTableViewImplementation::ScalarForCellInTableView(UIKit::UITableView&, int index) {
    return _tab1DataList.at(static_cast<size_t>(index))->scalar;
}

void TolvikTableViewImplementation::CellAtIndexInTableViewWillAppear(UIKit::UITableView& tableView,
                                                                     int index) {
    TolvikTabelViewCell* cell = tableView.GetLoadedCell<TolvikTabelViewCell>(index);
    if (cell) cell->UpdateData(index, _tab1DataList.at(static_cast<size_t>(index)));
}

void TolvikTableViewImplementation::Expand(int index) { StartRoutine(CoExpandOrClose(index)); }

engine::Routine TolvikTableViewImplementation::CoExpandOrClose(int index) {
    auto rowAt = [this](int i) -> std::shared_ptr<TolvikTableItemData> {
        if (i < 0 || i >= static_cast<int>(_tab1DataList.size())) return nullptr;
        return _tab1DataList[static_cast<size_t>(i)];
    };
    const std::shared_ptr<TolvikTableItemData> row = rowAt(index);
    if (!row) co_return;
    const float start = engine::Time::time();
    if (TolvikTabelViewCell* pressed = _tableView->GetLoadedCell<TolvikTabelViewCell>(index))
        pressed->UpdateData(index, row);
    co_await engine::NextFrame{};

    for (;;) {
        // Only the row that was pressed is animated: once UpdateData has replaced it, the row now at
        // `index` is a fresh one that must keep its collapsed size, and the routine ends.
        if (rowAt(index) != row) co_return;
        const float t = std::min((engine::Time::time() - start) / kExpandSeconds, 1.0f);
        const float k = std::max(t, 0.0f);
        const float from = row->isExpanded ? row->scalarBeforeExpand : row->scalarAfterExpand;
        const float to = row->isExpanded ? row->scalarAfterExpand : row->scalarBeforeExpand;
        row->scalar = from + (to - from) * k;
        UIKit::UITableView& table = *_tableView;
        table.RearrangeData();
        const bool done = ApproximatelyOne(t);
        if (done) {
            engine::Ref<UIKit::UITableView> tableRef(&table);
            table.ScrollToCellAtIndex(index, kFollowSeconds, [tableRef, index] {
                UIKit::UITableView& t = *tableRef;
                t.RearrangeData();
                t.ScrollToCellAtIndex(index, false);
            });
        } else {
            table.ScrollToCellAtIndex(index, kFollowSeconds, [] {});
        }
        if (!done) {
            co_await engine::NextFrame{};
            continue;
        }
        if (_cellCloseExpand) {
            for (int i = 0; i < static_cast<int>(_tab1DataList.size()); ++i) {
                if (i == index) continue;
                TolvikTableItemData& other = *_tab1DataList[static_cast<size_t>(i)];
                if (other.scalar == other.scalarBeforeExpand) continue;
                other.scalar = other.scalarBeforeExpand;
                if (!other.isExpanded) continue;
                other.isExpanded = false;
                if (TolvikTabelViewCell* cell = table.GetLoadedCell<TolvikTabelViewCell>(i))
                    cell->UpdateData(i, _tab1DataList[static_cast<size_t>(i)]);
            }
        }
        co_return;
    }
}

namespace {
std::vector<luabind::LuaValue> Items(const std::optional<std::vector<luabind::LuaValue>>& items) {
    return items ? *items : std::vector<luabind::LuaValue>{};
}
} // namespace

LUABIND_REGISTER(TolvikTableViewImplementation) {
    using Impl = TolvikTableViewImplementation;
    using List = std::optional<std::vector<luabind::LuaValue>>;
    luabind::Class<Impl>("TolvikTableViewImplementation")
        .Method("SetItemCallback", &Impl::SetItemCallback)
        .Method("UpdateData", [](Impl& self, List items) { self.UpdateData(Items(items)); })
        .Method("AppendData", [](Impl& self, List items) { self.AppendData(Items(items)); })
        .Method("ReloadData", &Impl::ReloadData)
        .Method("OnClickScrollTo", &Impl::OnClickScrollTo)
        .Method("OnClickPrepend", &Impl::OnClickPrepend)
        .Method("GetItemCell", &Impl::GetItemCell)
        .Method("CellAtIndexInTableView",
                [](Impl& self, UIKit::UITableView* table, int index) {
                    return static_cast<TolvikTabelViewCell*>(self.CellAtIndexInTableView(*table, index));
                })
        .Method("NumberOfCellsInTableView",
                [](Impl& self, UIKit::UITableView* t) { return self.NumberOfCellsInTableView(*t); })
        .Method("ScalarForCellInTableView",
                [](Impl& self, UIKit::UITableView* t, int i) { return self.ScalarForCellInTableView(*t, i); })
        .Method(
            "CellAtIndexInTableViewWillAppear",
            [](Impl& self, UIKit::UITableView* t, int i) { self.CellAtIndexInTableViewWillAppear(*t, i); })
        .Method(
            "CellAtIndexInTableViewDidDisappear",
            [](Impl& self, UIKit::UITableView* t, int i) { self.CellAtIndexInTableViewDidDisappear(*t, i); })
        .Method("ScalarForUpperMarginInTableView",
                [](Impl& self, UIKit::UITableView* t, int i) {
                    return self.ScalarForUpperMarginInTableView(*t, i);
                })
        .Method("ScalarForLowerMarginInTableView", [](Impl& self, UIKit::UITableView* t, int i) {
            return self.ScalarForLowerMarginInTableView(*t, i);
        });
    luabind::Class<UIKit::UITableView>("UIKit.UITableView");
}
