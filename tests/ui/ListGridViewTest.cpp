#include "engine/GameObject.h"
#include "engine/ObjectJson.h"
#include "engine/PointerEvents.h"
#include "engine/RectTransform.h"
#include "engine/UIButton.h"
#include "tests/lua/LuaComponentFixture.h"
#include "ui/LuaGridCell.h"
#include "ui/LuaGridView.h"
#include "ui/LuaTableView.h"
#include "ui/TolvikGridView.h"
#include "ui/TolvikLuaTableCell.h"
#include "ui/TolvikTableView.h"

#include <gtest/gtest.h>

namespace {

using luabind::LuaValue;
using Tolvik::UI::Alignment;
using Tolvik::UI::TolvikGridCell;
using Tolvik::UI::TolvikGridView;
using Tolvik::UI::TolvikTableCell;
using Tolvik::UI::TolvikTableView;

constexpr const char* kCellModule = R"(
local C = {}
function C.newWith(module, inst) setmetatable(inst, {__index = module}) end
function C.UpdateData(inst, item) Record("show " .. tostring(item)) end
function C.SetItemCallback(inst, cb) Record("cb " .. tostring(cb)) end
return C
)";

constexpr const char* kPanelModule = R"(
local P = {}
function P.newWith(module, inst) setmetatable(inst, {__index = module}) end
return P
)";

class ViewTest : public luatest::LuaComponentTest {
protected:
    engine::GameObject* templates = nullptr;

    void SetUp() override {
        LuaComponentTest::SetUp();
        Module("ItemCell", kCellModule);
        Module("Panel", kPanelModule);
        templates = Inactive("Templates");
    }
    // A cell template under the inactive holder; `storedInactive` keeps the template itself off.
    template <class Cell, class Adapter>
    engine::GameObject* CellTemplate(bool storedInactive, bool withScript = true) {
        auto* g = engine::GameObject::Create("Cell");
        g->SetParent(templates);
        g->AddComponent<engine::RectTransform>();
        g->AddComponent<Cell>();
        g->AddComponent<engine::UIButton>();
        if (withScript) g->AddComponent<Adapter>()->LuaScriptPath = "ItemCell";
        if (storedInactive) g->SetActive(false);
        return g;
    }
    std::vector<LuaValue> Items(int n, int from = 0) {
        std::vector<LuaValue> out;
        for (int i = from; i < from + n; ++i)
            out.emplace_back(std::string(1, static_cast<char>('a' + i)));
        return out;
    }
    void Click(engine::GameObject* cell) {
        engine::PointerEventData e;
        cell->GetComponent<engine::UIButton>()->OnPointerClick(e);
    }
    luabind::LuaEnvironment& Env() { return *Lua().LuaEnv(); }
};

// A list seen through 250 units, cells of 100: items 0 to 2 are in view at the top.
class ListViewTest : public ViewTest {
protected:
    engine::GameObject* listObject = nullptr;
    TolvikTableView* list = nullptr;
    LuaTableView* adapter = nullptr;

    void Build(bool storedInactive, bool withPanelScript = true) {
        engine::GameObject* tpl = CellTemplate<TolvikTableCell, TolvikLuaTableCell>(storedInactive);
        listObject = Inactive("List");
        listObject->AddComponent<engine::RectTransform>()->sizeDelta = {200, 250};
        list = listObject->AddComponent<TolvikTableView>();
        list->cellPrefab = tpl;
        adapter = listObject->AddComponent<LuaTableView>();
        if (withPanelScript) adapter->LuaScriptPath = "Panel";
        listObject->SetActive(true);
        Env().Globals().Set("adapter", adapter);
    }
    engine::GameObject* CellShowing(int index) {
        for (TolvikTableCell* c : list->Cells())
            if (c->GetGameObject().ActiveSelf() && c->Index() == index) return &c->GetGameObject();
        return nullptr;
    }
};

TEST_F(ListViewTest, ContentUpdateShowsTheItemsInView) {
    Build(true);
    EXPECT_EQ(list->DataCount(), 0);
    Lua().DoString("adapter:UpdateData({'a', 'b', 'c', 'd', 'e'})");
    EXPECT_EQ(list->DataCount(), 5);
    EXPECT_EQ(list->Cells().size(), 3u);
    EXPECT_EQ(Calls(), "show a,show b,show c"); // no item callback stored, none handed on
    EXPECT_EQ(adapter->luaInstance.Get<TolvikTableView*>("tableView"), list);
    auto* cellAdapter = CellShowing(1)->GetComponent<TolvikLuaTableCell>();
    EXPECT_EQ(cellAdapter->luaInstance.Get<TolvikTableCell*>("tableCell"),
              CellShowing(1)->GetComponent<TolvikTableCell>());
}

TEST_F(ListViewTest, ItemCallbackReachesCellsOfAnInactiveTemplateOnly) {
    Build(true);
    Lua().DoString("cb = function() end; adapter:SetItemCallback(cb); adapter:UpdateData({'a'})");
    std::string cb = Eval("tostring(cb)").AsString();
    EXPECT_EQ(Calls(), "cb " + cb + ",show a");
}

TEST_F(ListViewTest, ActiveTemplateCellsNeverReceiveTheItemCallback) {
    Build(false);
    ClearCalls();
    Lua().DoString("adapter:SetItemCallback(function() end); adapter:UpdateData({'a', 'b'})");
    EXPECT_EQ(Calls(), "show a,show b");
    // Stored, but after the creation callback: it never reaches Lua.
    EXPECT_TRUE(CellShowing(0)->GetComponent<TolvikLuaTableCell>()->itemCallback.IsFunction());
}

TEST_F(ListViewTest, ClicksReachLuaWithTheCurrentItemIndex) {
    Build(true);
    list->UpdateData(Items(10));
    Lua().DoString("adapter:SetClickCallback(function(i) Record('first ' .. i) end)");
    Lua().DoString("adapter:SetClickCallback(function(i) Record('click ' .. i) end)");
    ClearCalls();
    engine::GameObject* cell = CellShowing(1);
    Click(cell);
    list->JumpTo(7, Alignment::Upper); // the cells now show 7 to 9
    ClearCalls();
    Click(cell);
    Lua().DoString("adapter:ClickItem(4)");
    auto* moved = cell->GetComponent<TolvikTableCell>();
    EXPECT_GE(moved->Index(), 7);
    EXPECT_EQ(Calls(), "click " + std::to_string(moved->Index()) + ",click 4");
}

TEST_F(ListViewTest, SelectionRefreshesOnlyWhenItChanges) {
    Build(true);
    list->UpdateData(Items(10));
    ClearCalls();
    list->JumpTo(0, Alignment::Upper); // another item than the none selected: refresh first
    EXPECT_EQ(Calls(), "show a,show b,show c");
    EXPECT_EQ(list->Context()->SelectedIndex, 0);
    ClearCalls();
    list->JumpTo(0, Alignment::Upper);
    EXPECT_EQ(Calls(), "");
    list->JumpTo(5, static_cast<Alignment>(7)); // unknown alignments centre
    EXPECT_FLOAT_EQ(list->Offset(), 500 + 50 - 125);
    list->JumpTo(5, Alignment::Lower);
    EXPECT_FLOAT_EQ(list->Offset(), 600 - 250);
}

TEST_F(ListViewTest, ScrollToIndexEasesToTheCentreInAThirdOfASecond) {
    Build(true);
    list->UpdateData(Items(10));
    list->ScrollToIndex(5);
    EXPECT_EQ(list->Context()->SelectedIndex, 5);
    EXPECT_FLOAT_EQ(list->Offset(), 0);
    eng.RunFrame(0.15f);
    EXPECT_NEAR(list->Offset(), 425 * 0.5f, 1e-3);
    eng.RunFrame(0.15f);
    EXPECT_FLOAT_EQ(list->Offset(), 425);
    EXPECT_FALSE(list->IsScrolling());
    list->ScrollTo(0, 0.2f, ScrollViewExt::Ease::Linear, Alignment::Upper);
    eng.RunFrame(0.1f);
    EXPECT_NEAR(list->Offset(), 212.5f, 1e-3);
}

TEST_F(ListViewTest, PaddingAndSpacingReLayTheCellsOut) {
    Build(true);
    list->UpdateData(Items(5));
    ClearCalls();
    list->SetPaddingTop(20);
    list->SetSpacing(10);
    auto* second = CellShowing(1)->GetComponent<engine::RectTransform>();
    EXPECT_FLOAT_EQ(second->anchoredPosition.y, -(20 + 110));
    EXPECT_EQ(Calls(), ""); // the shown cells kept their items
    list->SetPaddingBottom(5);
    EXPECT_FLOAT_EQ(list->GetPaddingBottom(), 5);
}

TEST_F(ListViewTest, InitDataAppliesAtTheEndOfTheFrame) {
    Build(true);
    Lua().DoString("adapter:InitData({'a', 'b', 'c', 'd'}); adapter:UpdateData({'x'})");
    EXPECT_EQ(list->DataCount(), 1);
    eng.RunFrame(0.02f);
    EXPECT_EQ(list->DataCount(), 4);
}

TEST_F(ListViewTest, WithoutAScriptTheClickHookStillWorks) {
    Build(true, false);
    EXPECT_FALSE(adapter->luaInstance);
    list->UpdateData(Items(2));
    int clicked = -1;
    adapter->SetClickCallback([&](int i) { clicked = i; });
    Click(CellShowing(1));
    EXPECT_EQ(clicked, 1);
}

// A grid of 4 columns of 50 x 100 cells seen through 250 units.
class GridViewTest : public ViewTest {
protected:
    TolvikGridView* grid = nullptr;
    LuaGridView* adapter = nullptr;

    void SetUp() override {
        ViewTest::SetUp();
        engine::GameObject* tpl = CellTemplate<TolvikGridCell, LuaGridCell>(false);
        auto* g = Inactive("Grid");
        g->AddComponent<engine::RectTransform>()->sizeDelta = {200, 250};
        grid = g->AddComponent<TolvikGridView>();
        grid->cellPrefab = tpl->GetComponent<TolvikGridCell>();
        grid->columnCount_ = 4;
        grid->cellSize_ = {50, 100};
        adapter = g->AddComponent<LuaGridView>();
        adapter->LuaScriptPath = "Panel";
        g->SetActive(true);
        Env().Globals().Set("adapter", adapter);
    }
};

TEST_F(GridViewTest, RowsAreBuiltInactiveSoEveryCellGetsTheItemCallback) {
    Lua().DoString("cb = function() end; adapter:SetItemCallback(cb); adapter:UpdateData({'a', 'b', 'c', "
                   "'d', 'e', 'f'})");
    std::string cb = "cb " + Eval("tostring(cb)").AsString();
    EXPECT_EQ(Calls(), cb + "," + cb + "," + cb + "," + cb + ",show a,show b,show c,show d," + cb + "," + cb +
                           "," + cb + "," + cb + ",show e,show f");
    ASSERT_EQ(grid->Rows().size(), 2u);
    const auto& second = grid->Rows()[1];
    EXPECT_EQ(second.object->GetComponent<TolvikGridView::CellGroup>() != nullptr, true);
    EXPECT_EQ(second.cells[1]->Index(), 5);
    EXPECT_FALSE(second.cells[2]->GetGameObject().ActiveSelf());
    auto* cellAdapter = second.cells[1]->GetComponent<LuaGridCell>();
    EXPECT_EQ(cellAdapter->luaInstance.Get<TolvikGridCell*>("girdCell"), second.cells[1].Get());
    EXPECT_TRUE(cellAdapter->luaInstance.Get<LuaValue>("gridCell").IsNil());
    EXPECT_EQ(adapter->luaInstance.Get<TolvikGridView*>("gridView"), grid);
}

TEST_F(GridViewTest, JumpGoesToTheRowOfTheItem) {
    std::vector<LuaValue> items;
    for (int i = 0; i < 20; ++i)
        items.emplace_back(i);
    grid->UpdateContents(items);
    grid->JumpTo(9, Alignment::Upper);
    EXPECT_FLOAT_EQ(grid->Offset(), 200);
    EXPECT_EQ(grid->Context()->SelectedIndex, 9);
    grid->SetSpacingX(4);
    EXPECT_FLOAT_EQ(grid->Rows()[0].cells[2]->GetComponent<engine::RectTransform>()->anchoredPosition.x, 108);
}

TEST_F(GridViewTest, RefreshAndSelectionResendTheItems) {
    Lua().DoString("adapter:UpdateData({'a', 'b'})");
    ClearCalls();
    Lua().DoString("adapter:RefreshData()");
    EXPECT_EQ(Calls(), "show a,show b");
    ClearCalls();
    grid->UpdateSelection(1);
    grid->UpdateSelection(1);
    EXPECT_EQ(Calls(), "show a,show b");
    int clicked = -1;
    adapter->SetClickCallback([&](int i) { clicked = i; });
    Click(&grid->Rows()[0].cells[1]->GetGameObject());
    EXPECT_EQ(clicked, 1);
}

} // namespace

#include "engine/ObjectJson.h"

#include <nlohmann/json.hpp>

namespace {

TEST_F(ListViewTest, ListWithoutACellTemplateRefusesTheContentUpdate) {
    Build(true);
    list->cellPrefab = nullptr;
    Lua().DoString("ok, err = pcall(function() adapter:UpdateData({'a'}) end)");
    EXPECT_FALSE(Eval("ok").AsBool());
    EXPECT_NE(Eval("tostring(err)").AsString().find("Object reference not set"), std::string::npos);
    EXPECT_TRUE(list->Cells().empty());
}

TEST_F(ListViewTest, CellTemplateWithoutItsCellComponentIsRefused) {
    Build(true);
    auto* bare = engine::GameObject::Create("BareCell");
    bare->SetParent(templates);
    bare->AddComponent<engine::RectTransform>();
    list->cellPrefab = bare;
    size_t children = listObject->GetChildren().size();
    EXPECT_THROW(list->UpdateData(Items(2)), std::runtime_error);
    Frame();
    EXPECT_EQ(listObject->GetChildren().size(), children); // the copy did not stay behind
}

TEST_F(GridViewTest, ChangingTheColumnCountRebuildsTheRows) {
    for (int columns : {6, 2}) {
        grid->UpdateContents(Items(8));
        grid->columnCount_ = columns;
        grid->RefreshData();
        int shown = 0;
        for (const auto& row : grid->Rows()) {
            if (!row.object || !row.object->ActiveSelf()) continue;
            ASSERT_EQ(row.cells.size(), static_cast<size_t>(columns));
            for (size_t col = 0; col < row.cells.size(); ++col) {
                TolvikGridCell* cell = row.cells[col].Get();
                if (!cell->GetGameObject().ActiveSelf()) continue;
                EXPECT_EQ(cell->Index(), row.index * columns + static_cast<int>(col));
                ++shown;
            }
        }
        // 250 units show three rows of 100.
        EXPECT_EQ(shown, std::min(8, 3 * columns)) << columns << " columns";
        grid->columnCount_ = 4;
    }
}

TEST_F(GridViewTest, GridWithoutACellTemplateIsAClearError) {
    auto* g = Inactive("OtherGrid");
    g->AddComponent<engine::RectTransform>()->sizeDelta = {200, 250};
    auto* other = g->AddComponent<TolvikGridView>();
    g->SetActive(true);
    EXPECT_THROW(other->UpdateContents(Items(2)), engine::NullObjectError);
    EXPECT_TRUE(other->Rows().empty());
    Frame();
    ASSERT_EQ(g->GetChildren().size(), 1u); // the row template only; no half-made row
    EXPECT_FALSE(g->GetChildren()[0]->ActiveSelf());
}

// Views and their settings as a scene or a bundle template brings them: the engine's JSON form.
class ViewTemplateTest : public ViewTest {
protected:
    // A view object with an inactive cell template as its first child.
    static nlohmann::json ViewDocument(const std::string& viewType, nlohmann::json fields,
                                       const std::string& cellType, const std::string& cellAdapter) {
        nlohmann::json cell = {{"name", "Cell"},
                               {"id", 10},
                               {"active", false},
                               {"components",
                                {{{"type", "Engine.RectTransform"}},
                                 {{"type", cellType}, {"id", 11}},
                                 {{"type", cellAdapter}, {"fields", {{"LuaScriptPath", "ItemCell"}}}}}}};
        return {{"name", "View"},
                {"active", false},
                {"components",
                 {{{"type", "Engine.RectTransform"}, {"fields", {{"sizeDelta", {200, 250}}}}},
                  {{"type", viewType}, {"fields", std::move(fields)}}}},
                {"children", {cell}}};
    }
    // The view built from `doc`, a clone of it and a view built anew from the clone's JSON form.
    static std::vector<engine::GameObject*> Copies(const nlohmann::json& doc) {
        engine::GameObject* loaded = engine::FromJson(doc);
        engine::GameObject* cloned = engine::Instantiate(*loaded);
        return {loaded, cloned, engine::FromJson(engine::ToJson(*cloned))};
    }
};

TEST_F(ViewTemplateTest, GridSettingsComeFromTheTemplateAndSurviveACloneAndTheJsonForm) {
    nlohmann::json fields = {{"cellPrefab", {{"ref", 11}}},
                             {"columnCount", 3},
                             {"cellSize", {60, 80}},
                             {"paddingHead", 10},
                             {"paddingTail", 5},
                             {"spacing", 4},
                             {"spacingX", 2}};
    for (engine::GameObject* g : Copies(
             ViewDocument("Tolvik.UI.TolvikGridView", fields, "Tolvik.UI.TolvikGridCell", "LuaGridCell"))) {
        g->SetActive(true);
        auto* view = g->GetComponent<TolvikGridView>();
        EXPECT_EQ(view->ColumnCount(), 3);
        EXPECT_EQ(view->cellSize_, (engine::Vector2{60, 80}));
        EXPECT_FLOAT_EQ(view->GetPaddingTop(), 10);
        EXPECT_FLOAT_EQ(view->GetPaddingBottom(), 5);
        EXPECT_FLOAT_EQ(view->GetSpacingY(), 4);
        EXPECT_FLOAT_EQ(view->GetSpacingX(), 2);
        EXPECT_EQ(&view->cellPrefab->GetGameObject(), g->GetChildren().at(0)); // its own template
        view->UpdateContents(Items(7));
        ASSERT_EQ(view->Rows().size(), 3u);
        const auto& second = view->Rows()[1];
        ASSERT_EQ(second.cells.size(), 3u);
        EXPECT_FLOAT_EQ(second.object->GetComponent<engine::RectTransform>()->anchoredPosition.y, -(10 + 84));
        EXPECT_FLOAT_EQ(second.cells[2]->GetComponent<engine::RectTransform>()->anchoredPosition.x, 124);
    }
}

TEST_F(ViewTemplateTest, ListSettingsComeFromTheTemplateAndSurviveACloneAndTheJsonForm) {
    nlohmann::json fields = {{"cellPrefab", {{"ref", 10}}},
                             {"cellSize", 50},
                             {"paddingHead", 20},
                             {"paddingTail", 5},
                             {"spacing", 10}};
    for (engine::GameObject* g : Copies(ViewDocument("Tolvik.UI.TolvikTableView", fields,
                                                     "Tolvik.UI.TolvikTableCell", "TolvikLuaTableCell"))) {
        g->SetActive(true);
        auto* view = g->GetComponent<TolvikTableView>();
        EXPECT_FLOAT_EQ(view->GetPaddingTop(), 20);
        EXPECT_FLOAT_EQ(view->GetPaddingBottom(), 5);
        EXPECT_FLOAT_EQ(view->GetSpacing(), 10);
        view->UpdateData(Items(10));
        EXPECT_EQ(view->Cells().size(), 4u); // (250 - 20) / 60 rounded up
        view->JumpTo(9, Alignment::Upper);   // held back by the end of the content
        EXPECT_FLOAT_EQ(view->Offset(), 20 + 9 * 60 + 50 + 5 - 250);
    }
}

// Settings a document brings that cannot lay out are refused by the reader, with the field named.
TEST_F(ViewTemplateTest, SettingsThatCannotLayOutAreRefusedWhereTheDocumentIsRead) {
    using nlohmann::json;
    const std::string grid = "Tolvik.UI.TolvikGridView", list = "Tolvik.UI.TolvikTableView";
    struct Case {
        std::string view, field;
        json value;
    };
    const std::vector<Case> refused{
        {grid, "cellSize", {1e-30, 100}}, {grid, "cellSize", {60, 1e-30}}, {grid, "cellSize", {60, 0}},
        {grid, "cellSize", {-60, 80}},    {grid, "cellSize", {60, 1e30}},  {grid, "columnCount", 2147483647},
        {grid, "columnCount", 1000000},   {grid, "columnCount", 1001},     {grid, "columnCount", 0},
        {grid, "columnCount", -3},        {grid, "paddingHead", -1e30},    {grid, "paddingHead", -1},
        {grid, "paddingTail", 1e30},      {grid, "spacing", -0.5},         {grid, "spacingX", -1},
        {grid, "spacingX", 2e6},          {list, "cellSize", 1e-30},       {list, "cellSize", 0},
        {list, "cellSize", -50},          {list, "cellSize", 1e7},         {list, "paddingHead", -1e30},
        {list, "paddingTail", -2},        {list, "spacing", 3e38},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.view + " " + c.field + " " + c.value.dump());
        const bool isGrid = c.view == grid;
        json doc = ViewDocument(c.view, {{c.field, c.value}},
                                isGrid ? "Tolvik.UI.TolvikGridCell" : "Tolvik.UI.TolvikTableCell",
                                isGrid ? "LuaGridCell" : "TolvikLuaTableCell");
        try {
            engine::FromJson(doc);
            ADD_FAILURE() << "accepted";
        } catch (const engine::ObjectJsonError& e) {
            EXPECT_NE(std::string(e.what()).find("'" + c.field + "'"), std::string::npos) << e.what();
        }
    }
    // The bounds themselves lay out.
    json edge = {{"columnCount", 1000}, {"cellSize", {0.01, 1000000}},
                 {"paddingHead", 0},    {"paddingTail", 1000000},
                 {"spacing", 0},        {"spacingX", 1000000}};
    EXPECT_NO_THROW(engine::FromJson(ViewDocument(grid, edge, "Tolvik.UI.TolvikGridCell", "LuaGridCell")));
    EXPECT_NO_THROW(engine::FromJson(ViewDocument(list, {{"cellSize", 0.01}, {"spacing", 1000000}},
                                                  "Tolvik.UI.TolvikTableCell", "TolvikLuaTableCell")));
}

// Paddings and spacings set from Lua are checked the same way: a Lua error, the value unchanged.
TEST_F(ListViewTest, PaddingsAndSpacingFromLuaThatCannotLayOutAreALuaError) {
    Build(true);
    list->UpdateData(Items(5));
    list->SetPaddingTop(3);
    list->SetPaddingBottom(3);
    list->SetSpacing(3);
    Env().Globals().Set("list", list);
    for (const char* property : {"PaddingTop", "PaddingBottom", "Spacing"}) {
        for (const char* value : {"0/0", "-1", "math.huge", "-1e30", "1e30", "2e6"}) {
            SCOPED_TRACE(std::string(property) + " = " + value);
            std::string message =
                Env()
                    .DoString(std::string("local ok, e = pcall(function() list.") + property + " = " + value +
                              " end) return ok and 'accepted' or tostring(e)")[0]
                    .AsString();
            EXPECT_NE(message.find(property), std::string::npos) << message;
            EXPECT_EQ(Env().DoString(std::string("return list.") + property)[0].AsNumber(), 3);
        }
    }
    // A duration that never ends is refused too.
    std::string message = Env()
                              .DoString("local ok, e = pcall(function() list:ScrollTo(3, 0/0, 0, 0) end) "
                                        "return ok and 'accepted' or tostring(e)")[0]
                              .AsString();
    EXPECT_NE(message.find("duration"), std::string::npos) << message;
    EXPECT_FALSE(list->IsScrolling());
    EXPECT_EQ(list->Context()->SelectedIndex, -1) << "refused before anything changed";
}

TEST_F(GridViewTest, PaddingsAndSpacingsFromLuaThatCannotLayOutAreALuaError) {
    Env().Globals().Set("grid", grid);
    for (const char* property : {"PaddingTop", "PaddingBottom", "SpacingY", "SpacingX"}) {
        for (const char* value : {"0/0", "-1", "math.huge", "-1e30"}) {
            SCOPED_TRACE(std::string(property) + " = " + value);
            std::string message =
                Env()
                    .DoString(std::string("local ok, e = pcall(function() grid.") + property + " = " + value +
                              " end) return ok and 'accepted' or tostring(e)")[0]
                    .AsString();
            EXPECT_NE(message.find(property), std::string::npos) << message;
            EXPECT_EQ(Env().DoString(std::string("return grid.") + property)[0].AsNumber(), 0);
        }
    }
}

// Whatever a C++ caller writes into the settings, the layout converts no float out of an int's range
// and does no more work than the items ask for.
TEST_F(ListViewTest, ExtremeSettingsWrittenDirectlyStayWithinTheIntegerRange) {
    Build(true);
    for (float size : {1e-30f, 3e38f}) {
        SCOPED_TRACE(size);
        list->cellSize = size;
        list->UpdateData(Items(3));
        list->JumpTo(2, Alignment::Lower);
        list->JumpTo(0, Alignment::Upper);
        EXPECT_LE(list->Cells().size(), 3u);
    }
}

TEST_F(GridViewTest, EmptyingTheGridKeepsItsRowsForTheNextItems) {
    grid->UpdateContents(Items(8));
    std::vector<engine::GameObject*> before;
    for (const auto& row : grid->Rows())
        before.push_back(row.object.Get());
    grid->UpdateContents({});
    grid->UpdateContents(Items(8));
    std::vector<engine::GameObject*> after;
    for (const auto& row : grid->Rows())
        after.push_back(row.object.Get());
    EXPECT_EQ(after, before);
    // Fewer items than columns: a row of as many cells as there are items.
    grid->UpdateContents(Items(3));
    ASSERT_FALSE(grid->Rows().empty());
    EXPECT_EQ(grid->Rows()[0].cells.size(), 3u);
}

TEST_F(GridViewTest, ExtremeSettingsWrittenDirectlyStayWithinTheIntegerRange) {
    for (int columns : {2147483647, 1000000}) {
        SCOPED_TRACE(columns);
        grid->columnCount_ = columns;
        grid->UpdateContents(Items(3));
        grid->JumpTo(2, Alignment::Lower);
        ASSERT_EQ(grid->Rows().size(), 1u);
        EXPECT_LE(grid->Rows()[0].cells.size(), 3u); // no cell beyond the items
    }
    grid->columnCount_ = 4;
    grid->cellSize_ = {50, 1e-30f};
    grid->UpdateContents(Items(9));
    grid->JumpTo(8, Alignment::Lower);
    EXPECT_EQ(grid->Rows().size(), 3u);
}

} // namespace
