// A scroll area with a table view, a cell template and a scripted data source for the table tests.
#pragma once

#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/RectTransform.h"
#include "engine/ScrollRect.h"
#include "ui/UITableView.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace uitest {

class TestCell : public UIKit::UITableViewCell {
    ENGINE_OBJECT(TestCell, "UITest.TestCell", UIKit::UITableViewCell)
};

class OtherCell : public UIKit::UITableViewCell {
    ENGINE_OBJECT(OtherCell, "UITest.OtherCell", UIKit::UITableViewCell)
};

// Data source, grid source, delegate, margin source and reachable implementer in one, recording
// every call it receives.
class Source : public UIKit::IUIGridViewDataSource,
               public UIKit::IUITableViewDelegate,
               public UIKit::IUITableViewMargin,
               public UIKit::IUITableViewReachable {
public:
    std::vector<float> scalars;
    float upper = 0, lower = 0;
    int perRow = 1;
    UIKit::UIGridViewAlignment alignment = UIKit::UIGridViewAlignment::RightOrTop;
    float tolerance = UIKit::UITableView::DEFAULT_REACHABLE_EDGE_TOLERANCE;
    UIKit::UITableViewCellLifeCycle lifeCycle = UIKit::UITableViewCellLifeCycle::RecycleWhenDisappeared;
    bool autoResize = false;
    UIKit::UITableViewCell* cellTemplate = nullptr;
    std::vector<std::string> calls;
    bool logSizes = true;

    UIKit::UITableViewCell* CellAtIndexInTableView(UIKit::UITableView& t, int i) override {
        calls.push_back("cell " + std::to_string(i));
        return t.ReuseOrCreateCell(cellTemplate, lifeCycle, autoResize);
    }
    int NumberOfCellsInTableView(UIKit::UITableView&) override {
        calls.push_back("count");
        return static_cast<int>(scalars.size());
    }
    float ScalarForCellInTableView(UIKit::UITableView&, int i) override {
        if (logSizes) calls.push_back("scalar " + std::to_string(i));
        return scalars.at(static_cast<size_t>(i));
    }
    int NumberOfCellsAtRowOrColumnInGrid(UIKit::UITableView&) override {
        calls.push_back("perRow");
        return perRow;
    }
    UIKit::UIGridViewAlignment AlignmentOfCellsAtRowOrColumnInGrid(UIKit::UITableView&) override {
        calls.push_back("alignment");
        return alignment;
    }
    void CellAtIndexInTableViewWillAppear(UIKit::UITableView&, int i) override {
        calls.push_back("appear " + std::to_string(i));
    }
    void CellAtIndexInTableViewDidDisappear(UIKit::UITableView&, int i) override {
        calls.push_back("disappear " + std::to_string(i));
    }
    float ScalarForUpperMarginInTableView(UIKit::UITableView&, int i) override {
        if (logSizes) calls.push_back("upper " + std::to_string(i));
        return upper;
    }
    float ScalarForLowerMarginInTableView(UIKit::UITableView&, int i) override {
        if (logSizes) calls.push_back("lower " + std::to_string(i));
        return lower;
    }
    void TableViewReachedTopmostOrRightmost(UIKit::UITableView&) override {
        calls.push_back("reached start");
    }
    void TableViewReachedBottommostOrLeftmost(UIKit::UITableView&) override {
        calls.push_back("reached end");
    }
    void TableViewLeftTopmostOrRightmost(UIKit::UITableView&) override { calls.push_back("left start"); }
    void TableViewLeftBottommostOrLeftmost(UIKit::UITableView&) override { calls.push_back("left end"); }
    float TableViewReachableEdgeTolerance(UIKit::UITableView&) override {
        calls.push_back("tolerance");
        return tolerance;
    }
    std::vector<std::string> Take() { return std::exchange(calls, {}); }
};

// Only the plain data-source part.
class PlainSource : public UIKit::IUITableViewDataSource {
public:
    std::vector<float> scalars;
    UIKit::UITableViewCell* cellTemplate = nullptr;
    UIKit::UITableViewCellLifeCycle lifeCycle = UIKit::UITableViewCellLifeCycle::RecycleWhenDisappeared;
    UIKit::UITableViewCell* CellAtIndexInTableView(UIKit::UITableView& t, int) override {
        return t.ReuseOrCreateCell(cellTemplate, lifeCycle, true);
    }
    int NumberOfCellsInTableView(UIKit::UITableView&) override { return static_cast<int>(scalars.size()); }
    float ScalarForCellInTableView(UIKit::UITableView&, int i) override {
        return scalars.at(static_cast<size_t>(i));
    }
};

inline engine::RectTransform* AddRect(engine::GameObject* g) {
    return g->AddComponent<engine::RectTransform>();
}

// Viewport `viewW` x `viewH`; the content hangs from the viewport's top (vertical) or right
// (horizontal) edge and spans it across the scroll axis.
class TableTest : public ::testing::Test {
protected:
    engine::Engine engine;
    engine::LogCapture log;
    engine::GameObject* root = nullptr;
    engine::ScrollRect* scroll = nullptr;
    engine::RectTransform* viewport = nullptr;
    engine::RectTransform* content = nullptr;
    UIKit::UITableView* table = nullptr;
    TestCell* cellTemplate = nullptr;
    Source source;

    void Build(float viewW, float viewH,
               UIKit::UITableViewDirection direction = UIKit::UITableViewDirection::TopToBottom,
               bool addTable = true) {
        root = engine::GameObject::Create("Scroll");
        AddRect(root)->sizeDelta = {viewW, viewH};
        scroll = root->AddComponent<engine::ScrollRect>();
        auto* vp = engine::GameObject::Create("Viewport");
        vp->SetParent(root);
        viewport = AddRect(vp);
        viewport->anchorMin = {0, 0};
        viewport->anchorMax = {1, 1};
        viewport->sizeDelta = {0, 0};
        auto* ct = engine::GameObject::Create("Content");
        ct->SetParent(vp);
        content = AddRect(ct);
        if (direction == UIKit::UITableViewDirection::TopToBottom) {
            content->anchorMin = {0, 1};
            content->anchorMax = {1, 1};
            content->pivot = {0, 1};
        } else {
            content->anchorMin = {1, 0};
            content->anchorMax = {1, 1};
            content->pivot = {1, 0.5f};
        }
        content->sizeDelta = {0, 0};
        scroll->content = content;
        scroll->viewport = viewport;

        auto* tpl = engine::GameObject::Create("CellTemplate");
        AddRect(tpl);
        cellTemplate = tpl->AddComponent<TestCell>();
        source.cellTemplate = cellTemplate;
        if (addTable) AddTable(direction);
    }

    void AddTable(UIKit::UITableViewDirection direction = UIKit::UITableViewDirection::TopToBottom) {
        table = root->AddComponent<UIKit::UITableView>();
        if (direction != UIKit::UITableViewDirection::TopToBottom) {
            table->SetDataSource(&source);
            table->SetDirection(direction);
            table->SetDataSource(nullptr);
        }
    }

    void Wire(bool margins = true, bool reach = true) {
        table->SetDataSource(&source);
        table->SetDelegate(&source);
        if (margins) table->SetMarginDataSource(&source);
        if (reach) table->SetReachable(&source);
    }

    std::vector<int> LoadedIndices() const {
        std::vector<int> out;
        for (int i = 0; i < table->HolderCount(); ++i)
            if (table->IsLoaded(i)) out.push_back(i);
        return out;
    }

    void Frame(float dt = 0.1f) { engine.RunFrame(dt); }
};

} // namespace uitest
