#include "ui/UITableView.h"

#include "TableFixture.h"
#include "engine/ContentSizeFitter.h"

#include <gtest/gtest.h>
#include <typeinfo>

namespace uitest {
namespace {

using UIKit::UITableViewCellLifeCycle;
using UIKit::UITableViewDirection;
using Strings = std::vector<std::string>;

// Three cells of 100, 50 and 80 with margins 10 above and 5 below, seen through 100 units.
class ThreeCellTable : public TableTest {
protected:
    void SetUp() override {
        Build(200, 100);
        source.scalars = {100, 50, 80};
        source.upper = 10;
        source.lower = 5;
        Wire();
    }
};

TEST_F(ThreeCellTable, LaysOutRowsWithMarginsAndSizesTheContent) {
    table->ReloadData();
    ASSERT_EQ(table->HolderCount(), 3);
    EXPECT_FLOAT_EQ(table->Holder(0).position, 10);
    EXPECT_FLOAT_EQ(table->Holder(1).position, 125);
    EXPECT_FLOAT_EQ(table->Holder(2).position, 190);
    EXPECT_FLOAT_EQ(content->sizeDelta.y, 275);
    EXPECT_FLOAT_EQ(content->sizeDelta.x, 0); // the other axis stays

    auto top = table->VisibleRange({0, 1});
    EXPECT_EQ(top.from, 0);
    EXPECT_EQ(top.to, 0);
    auto bottom = table->VisibleRange({0, 0});
    EXPECT_EQ(bottom.from, 1);
    EXPECT_EQ(bottom.to, 2);
    EXPECT_EQ(LoadedIndices(), (std::vector<int>{0}));
}

TEST_F(ThreeCellTable, NormalizedPositionOfACell) {
    table->ReloadData();
    EXPECT_NEAR(table->GetNormalizedPositionOfCellAtIndex(0, false).y, 1 - 10.0f / 175, 1e-6);
    EXPECT_FLOAT_EQ(table->GetNormalizedPositionOfCellAtIndex(0, true).y, 1);
    EXPECT_FLOAT_EQ(table->GetNormalizedPositionOfCellAtIndex(2, false).y, 0);
    EXPECT_THROW(table->GetNormalizedPositionOfCellAtIndex(3, false), UIKit::ArgumentOutOfRangeException);
}

TEST_F(ThreeCellTable, FullReloadAsksInTheDocumentedOrder) {
    table->ReloadData(); // one live cell
    source.Take();
    source.perRow = 1;
    table->ReloadData();
    EXPECT_EQ(source.Take(), (Strings{"alignment", "perRow", "disappear 0", "count", "upper 0", "lower 0",
                                      "scalar 0", "upper 1", "lower 1", "scalar 1", "upper 2", "lower 2",
                                      "scalar 2", "cell 0", "appear 0", "tolerance"}));
}

TEST_F(ThreeCellTable, JumpBringsACellToTheLeadingEdge) {
    table->ReloadData();
    table->ScrollToCellAtIndex(2);
    EXPECT_FLOAT_EQ(scroll->GetVerticalNormalizedPosition(), 0);
    EXPECT_EQ(LoadedIndices(), (std::vector<int>{1, 2}));
    for (int bad : {-1, 3}) {
        try {
            table->ScrollToCellAtIndex(bad);
            FAIL() << bad;
        } catch (const UIKit::IndexOutOfRangeException& e) {
            EXPECT_STREQ(e.what(), "Index must be less than cells' number and more than zero.");
        }
    }
}

TEST_F(ThreeCellTable, ReloadStartIndexChecks) {
    table->ReloadData();
    EXPECT_NO_THROW(table->ReloadData(0));
    try {
        table->ReloadData(-1);
        FAIL();
    } catch (const UIKit::IndexOutOfRangeException& e) {
        EXPECT_STREQ(e.what(), "Start index must be more than zero.");
    }
    EXPECT_EQ(table->LoadedCount(), 1); // nothing changed
    try {
        table->ReloadData(3);
        FAIL();
    } catch (const UIKit::IndexOutOfRangeException& e) {
        EXPECT_STREQ(e.what(), "Start index must be less than quantity of cell.");
    }
    EXPECT_EQ(table->LoadedCount(), 0); // already unloaded
    EXPECT_EQ(table->HolderCount(), 3);
    source.scalars.clear();
    EXPECT_THROW(table->ReloadData(0), UIKit::IndexOutOfRangeException);
}

TEST_F(ThreeCellTable, ReloadWithStartIndexJumpsThere) {
    table->ReloadData(1);
    EXPECT_NEAR(scroll->GetVerticalNormalizedPosition(), 1 - 125.0f / 175, 1e-5);
    EXPECT_TRUE(table->IsLoaded(1));
}

TEST_F(TableTest, EmptyDataSourceLeavesNoRecordsAndScrollingDoesNothing) {
    Build(200, 100);
    Wire();
    table->ReloadData();
    EXPECT_EQ(table->HolderCount(), 0);
    EXPECT_FLOAT_EQ(content->sizeDelta.y, 0);
    EXPECT_EQ(source.Take(), (Strings{"alignment", "perRow", "count"}));
    scroll->SetVerticalNormalizedPosition(0.3f);
    Frame();
    EXPECT_TRUE(source.Take().empty());
}

TEST_F(TableTest, ReuseQueuesHandPooledCellsBackUnchanged) {
    Build(200, 100);
    source.scalars = std::vector<float>(10, 100);
    Wire(false, false);
    table->ReloadData();
    EXPECT_EQ(LoadedIndices(), (std::vector<int>{0, 1}));
    auto* first = table->GetLoadedCell<TestCell>(0);
    auto* second = table->GetLoadedCell<TestCell>(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->reuseIdentifier, "UITest.TestCell");
    EXPECT_EQ(first->GetTransform().GetParent(), content);

    scroll->SetVerticalNormalizedPosition(0); // only cell 9 (start 900)
    Frame();
    EXPECT_EQ(LoadedIndices(), (std::vector<int>{9}));
    EXPECT_EQ(table->GetLoadedCell<TestCell>(9), first); // the oldest pooled cell came back
    EXPECT_TRUE(first->GetGameObject().ActiveSelf());
    EXPECT_FALSE(second->GetGameObject().ActiveSelf());
    EXPECT_EQ(second->GetTransform().GetParent(), table->CellsPool());
    EXPECT_EQ(table->CellsPool()->GetGameObject().GetName(), "ReusableCells");
    EXPECT_EQ(table->CellsPool()->GetParent(), &root->GetTransform());

    // The pooled cell is handed out again as it was, whatever the later call asks for.
    UITableViewCellLifeCycle before = second->lifeCycle;
    auto* again = table->ReuseOrCreateCell(cellTemplate, UITableViewCellLifeCycle::RecycleWhenReloaded, true);
    EXPECT_EQ(again, second);
    EXPECT_EQ(again->lifeCycle, before);
    EXPECT_FALSE(again->isAutoResize);
    EXPECT_FALSE(again->GetGameObject().ActiveSelf());
    // An empty queue makes a new instance with the arguments.
    auto* made = table->ReuseOrCreateCell(cellTemplate, UITableViewCellLifeCycle::RecycleWhenReloaded, true);
    EXPECT_NE(made, second);
    EXPECT_EQ(made->lifeCycle, UITableViewCellLifeCycle::RecycleWhenReloaded);
    EXPECT_TRUE(made->isAutoResize);
    // The key is the template's own type.
    auto* otherTpl = engine::GameObject::Create("Other");
    AddRect(otherTpl);
    auto* otherCell = otherTpl->AddComponent<OtherCell>();
    EXPECT_EQ(table->ReuseOrCreateCell(otherCell, UITableViewCellLifeCycle::RecycleWhenDisappeared, false)
                  ->reuseIdentifier,
              "UITest.OtherCell");
}

TEST_F(TableTest, LifeCyclesDecideWhatLeavingTheViewDoes) {
    Build(200, 100);
    source.scalars = std::vector<float>(10, 100);
    source.lifeCycle = UITableViewCellLifeCycle::RecycleWhenReloaded;
    Wire(false, false);
    table->ReloadData();
    auto* kept = table->GetLoadedCell<TestCell>(0);
    scroll->SetVerticalNormalizedPosition(0);
    Frame();
    EXPECT_EQ(LoadedIndices(), (std::vector<int>{0, 1, 9}));
    EXPECT_TRUE(kept->GetGameObject().ActiveSelf());
    EXPECT_EQ(kept->GetTransform().GetParent(), content);
    EXPECT_FLOAT_EQ(kept->rectTransform->anchoredPosition.y,
                    0.5f * 1000 - 0 - 0.5f * 100); // at its own place
    table->ReloadData();                           // the kept cells are unloaded now
    EXPECT_EQ(LoadedIndices(), (std::vector<int>{9}));

    source.lifeCycle = UITableViewCellLifeCycle::DestroyWhenDisappeared;
    table->ReloadData(); // a fresh instance for 9, never pooled
    engine::Ref<TestCell> doomed(table->GetLoadedCell<TestCell>(9));
    EXPECT_EQ(doomed->lifeCycle, UITableViewCellLifeCycle::DestroyWhenDisappeared);
    scroll->SetVerticalNormalizedPosition(1);
    Frame();
    EXPECT_FALSE(doomed);
    EXPECT_EQ(LoadedIndices(), (std::vector<int>{0, 1}));
}

TEST_F(TableTest, UnloadingIntoAMissingQueueFails) {
    Build(200, 100);
    source.scalars = std::vector<float>(10, 100);
    Wire(false, false);
    table->ReloadData();
    table->GetLoadedCell<TestCell>(0)->reuseIdentifier = "nowhere";
    scroll->SetVerticalNormalizedPosition(0);
    Frame(); // the scroll handler fails; the engine logs it
    EXPECT_TRUE(log.Contains(engine::LogType::Exception, "Queue is not existing."));
    EXPECT_TRUE(table->IsLoaded(0));
    EXPECT_THROW(table->ReloadData(), std::runtime_error);
    EXPECT_TRUE(table->IsLoaded(0));
}

TEST_F(TableTest, GetLoadedCellChecks) {
    Build(200, 100);
    source.scalars = std::vector<float>(10, 100);
    Wire(false, false);
    table->ReloadData();
    EXPECT_EQ(table->GetLoadedCell<TestCell>(5), nullptr);
    try {
        table->GetLoadedCell<TestCell>(10);
        FAIL();
    } catch (const UIKit::IndexOutOfRangeException& e) {
        EXPECT_STREQ(e.what(), "Index is less than 0 or more than count of cells.");
    }
    EXPECT_THROW(table->GetLoadedCell<TestCell>(-1), UIKit::IndexOutOfRangeException);
    try {
        table->GetLoadedCell<OtherCell>(0);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Cell at index:0 is not type of UITest.OtherCell");
    }
}

TEST_F(TableTest, NegativeSizesCountAsZero) {
    Build(200, 100);
    source.scalars = {-5, 20};
    source.upper = -3;
    source.lower = -1;
    Wire();
    table->ReloadData();
    EXPECT_FLOAT_EQ(table->Holder(0).scalar, 0);
    EXPECT_FLOAT_EQ(table->Holder(1).position, 0);
    EXPECT_FLOAT_EQ(content->sizeDelta.y, 20);
}

TEST_F(TableTest, VerticalPlacementAndAutoResize) {
    Build(200, 100);
    source.scalars = {100, 50, 80};
    source.upper = 10;
    source.lower = 5;
    source.autoResize = true;
    Wire();
    table->SetIgnoreCellLifeCycle(true);
    ASSERT_EQ(table->LoadedCount(), 3);
    for (int i = 0; i < 3; ++i) {
        auto& rect = *table->GetLoadedCell<TestCell>(i)->rectTransform;
        const auto& h = table->Holder(i);
        EXPECT_FLOAT_EQ(rect.anchoredPosition.x, 0) << i;
        EXPECT_FLOAT_EQ(rect.anchoredPosition.y, 0.5f * 275 - h.position - 0.5f * h.scalar) << i;
        EXPECT_FLOAT_EQ(rect.sizeDelta.x, 200) << i;
        EXPECT_FLOAT_EQ(rect.sizeDelta.y, h.scalar) << i;
    }
    // Everything stays live while scrolling.
    scroll->SetVerticalNormalizedPosition(0);
    Frame();
    EXPECT_EQ(table->LoadedCount(), 3);
}

TEST_F(TableTest, HorizontalTableRunsFromTheRight) {
    Build(100, 60, UITableViewDirection::RightToLeft);
    source.scalars = {40, 40, 40, 40};
    source.autoResize = true;
    Wire(false, false);
    table->ReloadData();
    EXPECT_FLOAT_EQ(content->sizeDelta.x, 160);
    EXPECT_FLOAT_EQ(scroll->GetHorizontalNormalizedPosition(), 1);
    EXPECT_EQ(LoadedIndices(), (std::vector<int>{0, 1, 2}));
    auto& rect = *table->GetLoadedCell<TestCell>(1)->rectTransform;
    EXPECT_FLOAT_EQ(rect.anchoredPosition.x, 0.5f * 160 - 40 - 20);
    EXPECT_FLOAT_EQ(rect.anchoredPosition.y, 0.5f * 60 - 60 + 30);
    EXPECT_FLOAT_EQ(rect.sizeDelta.x, 40);
    EXPECT_FLOAT_EQ(rect.sizeDelta.y, 60);
    table->ScrollToCellAtIndex(3);
    EXPECT_FLOAT_EQ(scroll->GetHorizontalNormalizedPosition(), 0);
    EXPECT_EQ(LoadedIndices(), (std::vector<int>{1, 2, 3}));
}

struct GridCase {
    UIKit::UIGridViewAlignment alignment;
    float lastCellX;
};

class GridAlignmentTest : public TableTest, public ::testing::WithParamInterface<GridCase> {};

TEST_P(GridAlignmentTest, PartialLastRow) {
    Build(300, 100);
    source.scalars = std::vector<float>(7, 50);
    source.perRow = 3;
    source.alignment = GetParam().alignment;
    Wire(false, false);
    table->SetIgnoreCellLifeCycle(true);
    EXPECT_FLOAT_EQ(content->sizeDelta.y, 150);
    auto& last = *table->GetLoadedCell<TestCell>(6)->rectTransform;
    EXPECT_FLOAT_EQ(last.anchoredPosition.x, GetParam().lastCellX);
    EXPECT_FLOAT_EQ(table->GetLoadedCell<TestCell>(4)->rectTransform->anchoredPosition.x, 0);
}

// Cells 100 wide centred on x = -100, 0, 100 in a 300-wide content.
INSTANTIATE_TEST_SUITE_P(Alignments, GridAlignmentTest,
                         ::testing::Values(GridCase{UIKit::UIGridViewAlignment::RightOrTop, 100},
                                           GridCase{UIKit::UIGridViewAlignment::LeftOrBottom, -100},
                                           GridCase{UIKit::UIGridViewAlignment::Center, 0}));

TEST_F(TableTest, GridRangesCoverWholeRows) {
    Build(300, 60);
    source.scalars = std::vector<float>(7, 50);
    source.perRow = 3;
    Wire(false, false);
    table->ReloadData();
    EXPECT_EQ(LoadedIndices(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    scroll->SetVerticalNormalizedPosition(0);
    Frame();
    EXPECT_EQ(LoadedIndices(), (std::vector<int>{3, 4, 5, 6}));
    source.perRow = 0;
    try {
        table->ReloadData();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Number of cells at row or column can not be less than 1!");
    }
    EXPECT_EQ(table->LoadedCount(), 4);
}

TEST_F(TableTest, EdgeEventsFollowTheScroll) {
    Build(200, 100);
    source.scalars = std::vector<float>(10, 100);
    Wire(false, true);
    table->ReloadData();
    EXPECT_TRUE(table->IsReachingTopmostOrRightmost());
    EXPECT_FALSE(table->IsReachingBottommostOrLeftmost());
    source.Take();
    scroll->SetVerticalNormalizedPosition(0.5f);
    Frame();
    Frame();
    auto calls = source.Take();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "left start"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "reached end"), 0);
    scroll->SetVerticalNormalizedPosition(0);
    Frame();
    calls = source.Take();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "reached end"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "left start"), 0);
}

TEST_F(TableTest, ToleranceDecidesTheStartEdge) {
    Build(200, 100);
    source.scalars = std::vector<float>(10, 100);
    Wire(false, true);
    table->ReloadData();
    source.Take();
    scroll->SetVerticalNormalizedPosition(1 - 0.05f / 900);
    Frame();
    EXPECT_TRUE(table->IsReachingTopmostOrRightmost());
    scroll->SetVerticalNormalizedPosition(1 - 0.2f / 900);
    Frame();
    EXPECT_FALSE(table->IsReachingTopmostOrRightmost());
}

TEST_F(TableTest, ViewportExactlyAtTheToleranceIsAwayFromTheEdge) {
    Build(200, 100);
    source.scalars = std::vector<float>(10, 100); // scroll range 900
    source.tolerance = 225;
    Wire(false, true);
    table->ReloadData();
    source.Take();
    auto edgeCalls = [&] {
        Strings out;
        for (const std::string& c : source.Take())
            if (c.find("start") != std::string::npos || c.find("end") != std::string::npos) out.push_back(c);
        return out;
    };
    scroll->SetVerticalNormalizedPosition(0.75f); // 225 from the start edge
    Frame();
    EXPECT_EQ(edgeCalls(), (Strings{"left start"}));
    scroll->SetVerticalNormalizedPosition(0.875f); // 112.5
    Frame();
    EXPECT_EQ(edgeCalls(), (Strings{"reached start"}));
    scroll->SetVerticalNormalizedPosition(0.25f); // 675 = range - tolerance
    Frame();
    EXPECT_EQ(edgeCalls(), (Strings{"left start"}));
    EXPECT_FALSE(table->IsReachingBottommostOrLeftmost());
    scroll->SetVerticalNormalizedPosition(0.125f); // 787.5
    Frame();
    EXPECT_EQ(edgeCalls(), (Strings{"reached end"}));
}

// A data source whose cells can come back unusable.
class FaultySource : public Source {
public:
    enum class Answer { Good, Null, NotARectangle } answer = Answer::Good;
    UIKit::UITableViewCell* plainTemplate = nullptr;
    UIKit::UITableViewCell* CellAtIndexInTableView(UIKit::UITableView& t, int i) override {
        switch (answer) {
        case Answer::Null:
            return nullptr;
        case Answer::NotARectangle:
            return t.ReuseOrCreateCell(plainTemplate, lifeCycle, autoResize);
        default:
            return Source::CellAtIndexInTableView(t, i);
        }
    }
};

TEST_F(TableTest, AnUnusableCellIsNeverEnteredAsLive) {
    Build(200, 100);
    FaultySource faulty;
    faulty.cellTemplate = cellTemplate;
    faulty.scalars = {100, 100, 100};
    auto* plain = engine::GameObject::Create("PlainTemplate"); // a plain transform: no UI rectangle
    faulty.plainTemplate = plain->AddComponent<TestCell>();
    table->SetDataSource(&faulty);
    for (auto answer : {FaultySource::Answer::Null, FaultySource::Answer::NotARectangle}) {
        faulty.answer = answer;
        EXPECT_THROW(table->ReloadData(), engine::NullObjectError);
        EXPECT_EQ(table->LoadedCount(), 0);
        EXPECT_FALSE(table->Holder(0).loadedCell.IsSet());
        EXPECT_EQ(table->GetLoadedCell<TestCell>(0), nullptr);
    }
    faulty.answer = FaultySource::Answer::Good;
    table->ReloadData();
    EXPECT_EQ(LoadedIndices(), (std::vector<int>{0, 1}));
}

TEST_F(TableTest, ARefusedCloneWithoutAUIRectangleIsDestroyed) {
    Build(200, 100);
    FaultySource faulty;
    faulty.cellTemplate = cellTemplate;
    faulty.scalars = {100, 100, 100};
    auto* plain = engine::GameObject::Create("Row"); // a plain transform: no UI rectangle
    faulty.plainTemplate = plain->AddComponent<TestCell>();
    faulty.answer = FaultySource::Answer::NotARectangle;
    table->SetDataSource(&faulty);
    auto clones = [] {
        int n = 0;
        for (engine::GameObject* g : engine::Scenes().GetActiveScene().GetRootGameObjects())
            n += g->GetName() == "Row(Clone)";
        return n;
    };
    for (int attempt = 0; attempt < 4; ++attempt) {
        EXPECT_THROW(table->ReloadData(), engine::NullObjectError);
        Frame();
        EXPECT_EQ(clones(), 0) << "attempt " << attempt;
    }
    // The pool of that cell type stays empty: a refused clone is never handed out again.
    faulty.answer = FaultySource::Answer::Good;
    table->ReloadData();
    EXPECT_EQ(LoadedIndices(), (std::vector<int>{0, 1}));
}

TEST_F(TableTest, ReuseOrCreateCellRefusesAMissingTemplate) {
    Build(200, 100);
    EXPECT_THROW(
        table->ReuseOrCreateCell<TestCell>(nullptr, UITableViewCellLifeCycle::RecycleWhenDisappeared, false),
        engine::NullObjectError);
}

TEST_F(TableTest, FirstMovedFrameAfterAReloadLoadsTheVisibleCells) {
    Build(200, 100);
    source.scalars = std::vector<float>(10, 100);
    Wire(false, false);
    table->ReloadData();
    scroll->SetEnabled(false); // no value-changed events: only the per-frame check loads
    scroll->SetVerticalNormalizedPosition(0);
    Frame();
    EXPECT_EQ(LoadedIndices(), (std::vector<int>{9}));
    scroll->SetVerticalNormalizedPosition(1);
    Frame();
    EXPECT_EQ(LoadedIndices(), (std::vector<int>{9}));
}

TEST_F(TableTest, OperationsNeedADataSource) {
    Build(200, 100);
    for (auto op :
         {+[](UIKit::UITableView& t) { t.ReloadData(); }, +[](UIKit::UITableView& t) { t.UnloadData(); },
          +[](UIKit::UITableView& t) { t.RearrangeData(); }}) {
        try {
            op(*table);
            FAIL();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "DataSource can not be null!");
        }
    }
    EXPECT_THROW(table->SetDirection(UITableViewDirection::RightToLeft), std::runtime_error);
    EXPECT_EQ(table->GetDirection(), UITableViewDirection::RightToLeft);
}

TEST_F(TableTest, UnloadAndRearrange) {
    Build(200, 100);
    source.scalars = std::vector<float>(5, 100);
    Wire(false, false);
    table->ReloadData();
    source.scalars = {100, 100, 100};
    EXPECT_THROW(table->RearrangeData(), std::runtime_error);
    table->ReloadData();
    EXPECT_EQ(table->HolderCount(), 3);
    source.scalars = {30, 30, 30};
    table->RearrangeData();
    EXPECT_FLOAT_EQ(content->sizeDelta.y, 90);
    EXPECT_EQ(LoadedIndices(), (std::vector<int>{0, 1, 2}));
    table->UnloadData();
    EXPECT_EQ(table->HolderCount(), 0);
    EXPECT_EQ(table->LoadedCount(), 0);
    EXPECT_FLOAT_EQ(content->sizeDelta.y, 0);
}

TEST_F(TableTest, ContentWithAFitterIsRefused) {
    Build(200, 100, UITableViewDirection::TopToBottom, false);
    content->GetGameObject().AddComponent<engine::ContentSizeFitter>()->verticalFit =
        engine::ContentSizeFitter::FitMode::PreferredSize;
    AddTable();
    EXPECT_TRUE(log.Contains(engine::LogType::Exception, "ContentSizeFitter"));
    EXPECT_EQ(scroll->onValueChanged.ListenerCount(), 0);
}

TEST_F(TableTest, DestroyUnhooksTheScrollHandler) {
    Build(200, 100);
    EXPECT_EQ(scroll->onValueChanged.ListenerCount(), 1);
    engine::Object::Destroy(table);
    Frame();
    EXPECT_EQ(scroll->onValueChanged.ListenerCount(), 0);
}

TEST(UITableViewCellTest, NeedsAUIRectangle) {
    engine::Engine engine;
    engine::LogCapture log;
    auto* cell = engine::GameObject::Create("Plain")->AddComponent<UIKit::UITableViewCell>();
    EXPECT_FALSE(cell->rectTransform.IsSet());
    EXPECT_TRUE(log.Contains(engine::LogType::Exception, ""));
    auto* g = engine::GameObject::Create("Rect");
    AddRect(g);
    EXPECT_EQ(g->AddComponent<UIKit::UITableViewCell>()->rectTransform.Get(), &g->GetTransform());
}

} // namespace
} // namespace uitest
