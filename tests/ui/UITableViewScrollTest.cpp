#include "TableFixture.h"
#include "engine/Time.h"

#include <gtest/gtest.h>

namespace uitest {
namespace {

using Strings = std::vector<std::string>;

// Ten cells of 100 seen through 100 units: normalized position 1 - 100 * i / 900 shows cell i.
class TimedScrollTest : public TableTest {
protected:
    void SetUp() override {
        Build(200, 100);
        source.scalars = std::vector<float>(10, 100);
        Wire(false, false);
        table->ReloadData();
    }
    float Y() const { return scroll->GetVerticalNormalizedPosition(); }
};

TEST_F(TimedScrollTest, ChecksIndexAndTime) {
    for (int bad : {-1, 10}) {
        try {
            table->ScrollToCellAtIndex(bad, 0.5f, [] {});
            FAIL();
        } catch (const UIKit::IndexOutOfRangeException& e) {
            EXPECT_STREQ(e.what(), "Index must be less than cells' number and more than zero.");
        }
    }
    try {
        table->ScrollToCellAtIndex(3, -0.5f, [] {});
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Time must be equal to or more than zero.");
    }
    EXPECT_FALSE(table->IsAutoScrolling());
}

TEST_F(TimedScrollTest, ZeroTimeJumpsWithoutCallingBack) {
    int called = 0;
    table->ScrollToCellAtIndex(9, 0.0f, [&] { ++called; });
    EXPECT_FLOAT_EQ(Y(), 0);
    EXPECT_FALSE(table->IsAutoScrolling());
    Frame();
    EXPECT_EQ(called, 0);
}

TEST_F(TimedScrollTest, MovesLinearlyAndFinishesOnTime) {
    int called = 0;
    table->ScrollToCellAtIndex(9, 0.5f, [&] { ++called; });
    EXPECT_FLOAT_EQ(Y(), 1); // nothing moves inside the call
    Frame(0.125f);
    EXPECT_FLOAT_EQ(Y(), 0.75f);
    Frame(0.125f);
    Frame(0.125f);
    EXPECT_FLOAT_EQ(Y(), 0.25f);
    EXPECT_EQ(called, 0);
    Frame(0.125f);
    EXPECT_FLOAT_EQ(Y(), 0);
    EXPECT_EQ(called, 1);
    EXPECT_FALSE(table->IsAutoScrolling());
    EXPECT_EQ(LoadedIndices(), (std::vector<int>{9})); // loaded through the scroll handler
    Frame(0.125f);
    EXPECT_EQ(called, 1);
}

TEST_F(TimedScrollTest, PausedTimeHoldsTheScroll) {
    table->ScrollToCellAtIndex(9, 0.5f, nullptr);
    engine::Time::setTimeScale(0);
    Frame(0.125f);
    Frame(0.125f);
    EXPECT_FLOAT_EQ(Y(), 1);
    engine::Time::setTimeScale(1);
    Frame(0.25f);
    EXPECT_FLOAT_EQ(Y(), 0.5f);
}

TEST_F(TimedScrollTest, AJumpIsOverriddenByARunningScroll) {
    table->ScrollToCellAtIndex(9, 0.5f, nullptr);
    Frame(0.125f);
    table->ScrollToCellAtIndex(0);
    EXPECT_FLOAT_EQ(Y(), 1);
    Frame(0.125f);
    EXPECT_FLOAT_EQ(Y(), 0.5f);
}

TEST_F(TimedScrollTest, ANewScrollReplacesTheRunningOneWhichNeverCallsBack) {
    Strings calls;
    table->ScrollToCellAtIndex(9, 0.5f, [&] { calls.push_back("first"); });
    Frame(0.125f);
    table->ScrollToCellAtIndex(0, 0.25f, [&] { calls.push_back("second"); });
    for (int i = 0; i < 6; ++i)
        Frame(0.125f);
    EXPECT_EQ(calls, (Strings{"second"}));
    EXPECT_FLOAT_EQ(Y(), 1);
}

TEST_F(TableTest, AppendKeepsTheVisibleCellsStill) {
    Build(200, 100);
    source.scalars = std::vector<float>(5, 100);
    Wire(false, false);
    table->ReloadData();
    scroll->SetVerticalNormalizedPosition(1 - 250.0f / 400); // start 250
    Frame();
    EXPECT_EQ(LoadedIndices(), (std::vector<int>{2, 3}));
    auto* cell = table->GetLoadedCell<TestCell>(2);
    float before = content->anchoredPosition.y + cell->rectTransform->anchoredPosition.y - 0.5f * 500;

    source.scalars.resize(8, 100);
    table->AppendData();
    EXPECT_EQ(table->HolderCount(), 8);
    EXPECT_FLOAT_EQ(content->sizeDelta.y, 800);
    EXPECT_EQ(LoadedIndices(), (std::vector<int>{2, 3}));
    float after = content->anchoredPosition.y + cell->rectTransform->anchoredPosition.y - 0.5f * 800;
    EXPECT_FLOAT_EQ(after, before); // the cell's top stays at the same place in the viewport

    source.Take();
    table->AppendData(); // an unchanged count only lays out again
    EXPECT_EQ(table->HolderCount(), 8);
    source.scalars.resize(7);
    try {
        table->AppendData();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "AppendData() can not be called if number of cells is decreased");
    }
    EXPECT_EQ(table->HolderCount(), 8);
}

TEST_F(TableTest, AppendOnAnEmptyTableStaysEmpty) {
    Build(200, 100);
    Wire(false, false);
    table->ReloadData();
    table->AppendData();
    EXPECT_FLOAT_EQ(content->sizeDelta.y, 0);
    EXPECT_EQ(table->LoadedCount(), 0);
}

TEST_F(TableTest, PrependRenumbersTheLiveCellsWithoutMovingThem) {
    Build(200, 350);
    source.scalars = std::vector<float>(10, 100);
    Wire(false, false);
    table->ReloadData();
    scroll->SetVerticalNormalizedPosition(1 - 320.0f / 650); // start 320: cells 3 to 6
    Frame();
    EXPECT_EQ(LoadedIndices(), (std::vector<int>{3, 4, 5, 6}));
    std::vector<TestCell*> cells;
    std::vector<float> tops;
    for (int i = 3; i <= 6; ++i) {
        cells.push_back(table->GetLoadedCell<TestCell>(i));
        tops.push_back(content->anchoredPosition.y + cells.back()->rectTransform->anchoredPosition.y -
                       0.5f * 1000);
    }
    source.Take();
    source.scalars.resize(12, 100);
    table->PrependData();
    EXPECT_EQ(LoadedIndices(), (std::vector<int>{5, 6, 7, 8}));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(table->GetLoadedCell<TestCell>(5 + i), cells[static_cast<size_t>(i)]);
        float top = content->anchoredPosition.y +
                    cells[static_cast<size_t>(i)]->rectTransform->anchoredPosition.y - 0.5f * 1200;
        EXPECT_NEAR(top, tops[static_cast<size_t>(i)], 1e-3);
    }
    for (const auto& call : source.Take())
        EXPECT_EQ(call.find("appear"), std::string::npos) << call;

    table->PrependData(); // unchanged count
    EXPECT_EQ(LoadedIndices(), (std::vector<int>{5, 6, 7, 8}));
    source.scalars.resize(11);
    try {
        table->PrependData();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "PrependData() can not be called if number of cells is decreased.");
    }
}

TEST_F(TableTest, MaintenanceOfLiveAndPooledCells) {
    Build(200, 100);
    source.scalars = std::vector<float>(10, 100);
    Wire(false, false);
    table->ReloadData();
    int walked = 0;
    for (UIKit::UITableViewCell* c : table->GetAllLoadedCells()) {
        EXPECT_NE(c, nullptr);
        ++walked;
    }
    EXPECT_EQ(walked, 2);
    source.Take();
    table->RefreshAllLoadedCells();
    EXPECT_EQ(source.Take(), (Strings{"appear 0", "appear 1"}));

    scroll->SetVerticalNormalizedPosition(0.5f); // cells 4, 5: both pooled ones are reused
    Frame();
    scroll->SetVerticalNormalizedPosition(0); // cell 9; 4 and 5 go to the pool, one comes back
    Frame();
    EXPECT_EQ(LoadedIndices(), (std::vector<int>{9}));
    engine::Ref<TestCell> live(table->GetLoadedCell<TestCell>(9));
    table->DestroyCachedReusableCells();
    Frame();
    EXPECT_TRUE(live);
    EXPECT_EQ(table->CellsPool()->ChildCount(), 0);
    source.Take();
    scroll->SetVerticalNormalizedPosition(1);
    Frame();
    EXPECT_EQ(LoadedIndices(), (std::vector<int>{0, 1}));
    EXPECT_EQ(engine::ObjectDB::IsAlive(live.Id()), true);
}

} // namespace
} // namespace uitest
