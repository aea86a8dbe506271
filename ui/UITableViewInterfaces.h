// The interfaces through which a UITableView asks for its cells, sizes, margins and grid shape,
// and reports cell appearance and edge arrival. One object may implement several of them.
#pragma once

#include "ui/UITableViewCell.h"

namespace UIKit {

class UITableView;

class IUITableViewDataSource {
public:
    virtual ~IUITableViewDataSource() = default;
    // Asked only for an index that has no live cell; normally answered by ReuseOrCreateCell.
    virtual UITableViewCell* CellAtIndexInTableView(UITableView& tableView, int index) = 0;
    virtual int NumberOfCellsInTableView(UITableView& tableView) = 0;
    // Negative answers count as 0.
    virtual float ScalarForCellInTableView(UITableView& tableView, int index) = 0;
};

// A data source that also implements this makes the table a grid (checked at each full reload).
class IUIGridViewDataSource : public IUITableViewDataSource {
public:
    virtual int NumberOfCellsAtRowOrColumnInGrid(UITableView& grid) = 0;
    virtual UIGridViewAlignment AlignmentOfCellsAtRowOrColumnInGrid(UITableView& grid) = 0;
};

class IUITableViewDelegate {
public:
    virtual ~IUITableViewDelegate() = default;
    // After a new live cell was parented, placed and activated.
    virtual void CellAtIndexInTableViewWillAppear(UITableView& tableView, int index) = 0;
    // Just before the live cell of `index` is unloaded; it is still reachable during the call.
    virtual void CellAtIndexInTableViewDidDisappear(UITableView& tableView, int index) = 0;
};

class IUITableViewMargin {
public:
    virtual ~IUITableViewMargin() = default;
    virtual float ScalarForUpperMarginInTableView(UITableView& tableView, int index) = 0;
    virtual float ScalarForLowerMarginInTableView(UITableView& tableView, int index) = 0;
};

class IUITableViewReachable {
public:
    virtual ~IUITableViewReachable() = default;
    virtual void TableViewReachedTopmostOrRightmost(UITableView& tableView) = 0;
    virtual void TableViewReachedBottommostOrLeftmost(UITableView& tableView) = 0;
    virtual void TableViewLeftTopmostOrRightmost(UITableView& tableView) = 0;
    virtual void TableViewLeftBottommostOrLeftmost(UITableView& tableView) = 0;
    // Distance along the scroll axis within which the viewport counts as at an edge.
    virtual float TableViewReachableEdgeTolerance(UITableView& tableView) = 0;
};

} // namespace UIKit
