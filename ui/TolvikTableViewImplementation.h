// The data source, delegate and margin source that lets Lua show a list of items in a UITableView
// whose rows expand and collapse with a short height animation.
//
//   impl->SetItemCallback(cb);   // rows made from now on carry it
//   impl->UpdateData(items);     // one collapsed row per item, row 0 at the top
//   impl->AppendData(more);      // grows the table, the rows in view stay put
#pragma once

#include "engine/Component.h"
#include "luabind/LuaValue.h"
#include "ui/TolvikTabelViewCell.h"
#include "ui/TolvikTableItemData.h"
#include "ui/UITableView.h"

#include <memory>
#include <vector>

class TolvikTableViewImplementation : public engine::Component,
                                      public UIKit::IUITableViewDataSource,
                                      public UIKit::IUITableViewDelegate,
                                      public UIKit::IUITableViewMargin {
    ENGINE_OBJECT(TolvikTableViewImplementation, "TolvikTableViewImplementation", engine::Component)
public:
    static void DeclareFields(engine::FieldList<TolvikTableViewImplementation>& fields);
    static constexpr float kExpandSeconds = 0.1f;
    static constexpr float kFollowSeconds = 0.05f;

    engine::Ref<UIKit::UITableView> _tableView;
    engine::Ref<TolvikTabelViewCell> _imageCellPrefab;
    // 单元格的大小(宽或高): size of a new row, and its collapsed size.
    float _cellScalar = 0;
    // 单元格展开后的大小(可选): expanded size of a new row.
    float _cellScalarExpand = 0;
    // 自动关闭展开的其他单元格: when an animation ends, collapse every other row at once.
    bool _cellCloseExpand = false;
    std::vector<std::shared_ptr<TolvikTableItemData>> _tab1DataList;
    luabind::LuaValue itemCallbackFunc;

    void SetItemCallback(const luabind::LuaValue& callback) { itemCallbackFunc = callback; }
    void UpdateData(const std::vector<luabind::LuaValue>& items);
    void AppendData(const std::vector<luabind::LuaValue>& items);
    void ReloadData() { _tableView->ReloadData(); }
    void OnClickScrollTo(float) {}
    void OnClickPrepend() {}
    void GetItemCell(int) {}

    UIKit::UITableViewCell* CellAtIndexInTableView(UIKit::UITableView& tableView, int index) override;
    int NumberOfCellsInTableView(UIKit::UITableView&) override {
        return static_cast<int>(_tab1DataList.size());
    }
    float ScalarForCellInTableView(UIKit::UITableView&, int index) override;
    void CellAtIndexInTableViewWillAppear(UIKit::UITableView& tableView, int index) override;
    void CellAtIndexInTableViewDidDisappear(UIKit::UITableView&, int) override {}
    float ScalarForUpperMarginInTableView(UIKit::UITableView&, int) override { return 0; }
    float ScalarForLowerMarginInTableView(UIKit::UITableView&, int) override { return 0; }

protected:
    void Awake() override;

private:
    std::shared_ptr<TolvikTableItemData> MakeRow(const luabind::LuaValue& item);
    void Expand(int index);
    engine::Routine CoExpandOrClose(int index);
};
