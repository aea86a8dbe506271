// A scroll step of the UIKit table view over 100 000 cells against the same step over 100 cells:
// the visible range is found by binary search, so the step should cost about the same. Prints the
// ratio of steps per second.
#include "bench/common/MedianRatio.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/RectTransform.h"
#include "engine/ScrollRect.h"
#include "ui/UITableView.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

class BenchCell : public UIKit::UITableViewCell {
    ENGINE_OBJECT(BenchCell, "Bench.BenchCell", UIKit::UITableViewCell)
};

// Feeds the table its cells. It owns nothing: the template is a plain pointer to a component in
// the scene, set together with the count before the table gets this source.
class Source : public UIKit::IUITableViewDataSource {
public:
    int count = 0;
    BenchCell* cellTemplate = nullptr;
    UIKit::UITableViewCell* CellAtIndexInTableView(UIKit::UITableView& t, int) override {
        return t.ReuseOrCreateCell(cellTemplate, UIKit::UITableViewCellLifeCycle::RecycleWhenDisappeared,
                                   true);
    }
    int NumberOfCellsInTableView(UIKit::UITableView&) override { return count; }
    // Heights cycle through 40, 50 and 60 with the index, so three neighbouring cells take 150
    // units and the average is 50. 100 cells add up to 33 * 150 + 40 = 4990 units.
    float ScalarForCellInTableView(UIKit::UITableView&, int i) override {
        return 40.0f + static_cast<float>(i % 3) * 10;
    }
};

// Scrolls a table of `cells` cells through 400 units, one cell height per step, back and forth
// around the middle.
void ScrollSteps(benchmark::State& state, int cells) {
    // All set-up up to the loop is outside the measured time, and each call of this function
    // builds its own engine and scene.
    engine::Engine engine;
    auto* root = engine::GameObject::Create("Scroll");
    root->AddComponent<engine::RectTransform>()->sizeDelta = {300, 400};
    auto* scroll = root->AddComponent<engine::ScrollRect>();
    auto* ct = engine::GameObject::Create("Content");
    ct->SetParent(root);
    auto* content = ct->AddComponent<engine::RectTransform>();
    content->anchorMin = {0, 1};
    content->anchorMax = {1, 1};
    content->pivot = {0, 1};
    content->sizeDelta = {0, 0};
    scroll->content = content;
    auto* tpl = engine::GameObject::Create("Template");
    tpl->AddComponent<engine::RectTransform>();
    Source source;
    source.count = cells;
    source.cellTemplate = tpl->AddComponent<BenchCell>();
    auto* table = root->AddComponent<UIKit::UITableView>();
    table->SetDataSource(&source);
    table->ReloadData(cells / 2);

    // Must be read after ReloadData: the content starts with zero height, which would make this
    // range negative.
    const float range = content->RectSize().y - 400;
    // Scroll positions are normalized, so 50 units become a fraction of the range. If the content
    // is exactly as high as its 100 cells, the range is 4590 and a step is about 0.0109.
    const float step = 50.0f / range;
    const float middle = scroll->GetVerticalNormalizedPosition();
    int i = 0;
    for (auto _ : state) {
        // The factor runs from -20 to 19, which is -1000 to +950 units around the middle; the 41st
        // iteration starts again at -20.
        float y = middle + step * static_cast<float>((i++ % 40) - 20);
        scroll->SetVerticalNormalizedPosition(y);
        // No frame is run in the loop, so the step measures the listeners called here with the new
        // position.
        scroll->onValueChanged.Invoke(scroll->GetNormalizedPosition());
        benchmark::DoNotOptimize(table->LoadedCount());
    }
    // One item is one scroll step, which makes items_per_second, the counter main reads, the steps
    // per second.
    state.SetItemsProcessed(state.iterations());
}

void BM_ScrollSmallTable(benchmark::State& state) { ScrollSteps(state, 100); }
void BM_ScrollLargeTable(benchmark::State& state) { ScrollSteps(state, 100000); }

BENCHMARK(BM_ScrollSmallTable)->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ScrollLargeTable)->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    auto medians = benchcommon::RunWithMedians(argc, argv, "items_per_second");
    double small = benchcommon::Find(medians, "BM_ScrollSmallTable");
    double large = benchcommon::Find(medians, "BM_ScrollLargeTable");
    // Both rates must be positive, which also rules out a division by zero. Higher is better: 0.70
    // means the large table makes 70 steps while the small one makes 100.
    if (small > 0 && large > 0)
        std::printf(
            "scroll step, 100 000 cells / 100 cells: %.0f / %.0f steps/s = ratio %.2f (goal >= 0.70)\n",
            large, small, large / small);
    // The goal is only printed; missing it does not change the exit code.
    return 0;
}
