// The row cell of the expandable-row table: shows one row through the Lua cell adapter on its own
// object and flips the row's expand state from its expand button.
#pragma once

#include "ui/TolvikTableItemData.h"
#include "ui/UITableViewCell.h"

#include <memory>

class TolvikLuaTabelViewCell;

class TolvikTabelViewCell : public UIKit::UITableViewCell {
    ENGINE_OBJECT(TolvikTabelViewCell, "TolvikTabelViewCell", UIKit::UITableViewCell)
public:
    // Shows row `cellIndex`: hands its item to the Lua cell adapter, and the row's item callback
    // the first time this cell meets one.
    void UpdateData(int cellIndex, std::shared_ptr<TolvikTableItemData> sampleData);
    void ClearUp() {}
    // False while the cell has no row.
    bool GetExpandStatus() const { return _sampleData && _sampleData->isExpanded; }
    // Flips the row's expand state and reports it through the row's onExpand.
    void OnClickExpandButton();

    std::shared_ptr<TolvikTableItemData> _sampleData;
    int _cellIndex = 0;

private:
    engine::Ref<TolvikLuaTabelViewCell> adapter_;
    bool adapterLookedUp_ = false;
    bool callbackHanded_ = false;
};
