#include "engine/GameObject.h"
#include "engine/RectTransform.h"
#include "engine/ScrollRect.h"
#include "tests/lua/LuaComponentFixture.h"
#include "ui/TolvikLuaTabelViewCell.h"
#include "ui/TolvikLuaTableView.h"
#include "ui/TolvikTableViewImplementation.h"

#include <gtest/gtest.h>

namespace {

using luabind::LuaValue;

// A row cell module that records what it is handed.
constexpr const char* kRowModule = R"(
local Row = {}
function Row.newWith(module, inst) setmetatable(inst, {__index = module}) end
function Row.UpdateData(inst, item) Record("update " .. tostring(item.name)) end
function Row.SetItemCallback(inst, cb) Record("callback " .. tostring(cb)) end
return Row
)";

class ExpandableTableTest : public luatest::LuaComponentTest {
protected:
    engine::GameObject* root = nullptr;
    engine::ScrollRect* scroll = nullptr;
    engine::RectTransform* content = nullptr;
    UIKit::UITableView* table = nullptr;
    TolvikTableViewImplementation* impl = nullptr;
    engine::GameObject* templates = nullptr;

    // A 200 x 250 viewport; the implementation on the table's object, inactive until Activate().
    void SetUp() override {
        LuaComponentTest::SetUp();
        Module("RowCell", kRowModule);
        root = Inactive("Table");
        root->AddComponent<engine::RectTransform>()->sizeDelta = {200, 250};
        scroll = root->AddComponent<engine::ScrollRect>();
        auto* ct = engine::GameObject::Create("Content");
        ct->SetParent(root);
        content = ct->AddComponent<engine::RectTransform>();
        content->anchorMin = {0, 1};
        content->anchorMax = {1, 1};
        content->pivot = {0, 1};
        content->sizeDelta = {0, 0};
        scroll->content = content;
        table = root->AddComponent<UIKit::UITableView>();

        templates = Inactive("Templates");
        auto* tpl = engine::GameObject::Create("Row");
        tpl->SetParent(templates);
        tpl->AddComponent<engine::RectTransform>();
        auto* cell = tpl->AddComponent<TolvikTabelViewCell>();
        tpl->AddComponent<TolvikLuaTabelViewCell>()->LuaScriptPath = "RowCell";

        impl = root->AddComponent<TolvikTableViewImplementation>();
        impl->_tableView = table;
        impl->_imageCellPrefab = cell;
        impl->_cellScalar = 100;
        impl->_cellScalarExpand = 300;
    }
    void Activate() { root->SetActive(true); }

    std::vector<LuaValue> Items(std::initializer_list<const char*> names) {
        std::vector<LuaValue> out;
        for (const char* n : names)
            out.push_back(Eval(std::string("{name = '") + n + "'}"));
        return out;
    }
    void Step(float dt) { eng.RunFrame(dt); }
};

TEST_F(ExpandableTableTest, UpdateDataShowsRowZeroAtTheTop) {
    Activate();
    EXPECT_EQ(table->GetDataSource(), impl);
    EXPECT_EQ(table->GetDelegate(), impl);
    EXPECT_EQ(table->GetMarginDataSource(), impl);
    EXPECT_EQ(table->GetReachable(), nullptr);
    impl->UpdateData(Items({"a", "b", "c", "d"}));
    EXPECT_EQ(table->HolderCount(), 4);
    EXPECT_FLOAT_EQ(content->sizeDelta.y, 400);
    EXPECT_FLOAT_EQ(scroll->GetVerticalNormalizedPosition(), 1);
    EXPECT_EQ(Calls(), "update a,update b,update c");
    for (const auto& row : impl->_tab1DataList)
        EXPECT_FLOAT_EQ(row->scalar, 100);
    auto* cell = table->GetLoadedCell<TolvikTabelViewCell>(1);
    EXPECT_EQ(cell->_cellIndex, 1);
    EXPECT_TRUE(cell->isAutoResize);

    impl->UpdateData({});
    EXPECT_EQ(table->HolderCount(), 0);
    EXPECT_EQ(table->LoadedCount(), 0);
}

TEST_F(ExpandableTableTest, ItemCallbacksAreHandedOncePerCell) {
    Activate();
    Lua().DoString("firstCb = function() end; secondCb = function() end");
    impl->SetItemCallback(Eval("firstCb"));
    impl->UpdateData(Items({"a"}));
    std::string first = Eval("tostring(firstCb)").AsString();
    EXPECT_EQ(Calls(), "update a,callback " + first);
    ClearCalls();
    impl->SetItemCallback(Eval("secondCb"));
    EXPECT_TRUE(impl->_tab1DataList[0]->itemCallback.IsFunction());
    impl->UpdateData(Items({"b", "c"}));
    std::string second = Eval("tostring(secondCb)").AsString();
    // The pooled cell already handed a callback; the new cell hands the new one.
    EXPECT_EQ(Calls(), "update b,update c,callback " + second);
}

TEST_F(ExpandableTableTest, ExpandAnimatesTheRowOverATenthOfASecond) {
    Activate();
    impl->UpdateData(Items({"a", "b", "c"}));
    auto* cell = table->GetLoadedCell<TolvikTabelViewCell>(0);
    EXPECT_FALSE(cell->GetExpandStatus());
    cell->OnClickExpandButton();
    EXPECT_TRUE(cell->GetExpandStatus());
    Step(0.025f);
    Step(0.025f);
    EXPECT_FLOAT_EQ(impl->_tab1DataList[0]->scalar, 200);
    Step(0.025f);
    Step(0.025f);
    EXPECT_FLOAT_EQ(impl->_tab1DataList[0]->scalar, 300);
    EXPECT_FLOAT_EQ(table->Holder(0).scalar, 300);
    for (int i = 0; i < 4; ++i)
        Step(0.025f);
    EXPECT_FLOAT_EQ(content->sizeDelta.y, 500);
    EXPECT_FALSE(table->IsAutoScrolling());

    cell->OnClickExpandButton();
    EXPECT_FALSE(cell->GetExpandStatus());
    for (int i = 0; i < 8; ++i)
        Step(0.025f);
    EXPECT_FLOAT_EQ(impl->_tab1DataList[0]->scalar, 100);
    EXPECT_FLOAT_EQ(content->sizeDelta.y, 300);
}

TEST_F(ExpandableTableTest, AnExpandStopsWhenItsRowIsReplaced) {
    Activate();
    impl->UpdateData(Items({"a", "b", "c"}));
    table->GetLoadedCell<TolvikTabelViewCell>(1)->OnClickExpandButton();
    Step(0.025f);
    Step(0.025f);
    impl->UpdateData(Items({"x", "y", "z"})); // fresh, collapsed rows in the middle of the animation
    for (int i = 0; i < 8; ++i)
        Step(0.025f);
    const TolvikTableItemData& fresh = *impl->_tab1DataList[1];
    EXPECT_FALSE(fresh.isExpanded);
    EXPECT_FLOAT_EQ(fresh.scalar, 100);
    EXPECT_FLOAT_EQ(table->Holder(1).scalar, 100);
    EXPECT_FLOAT_EQ(content->sizeDelta.y, 300);
}

TEST_F(ExpandableTableTest, MissingRowTemplateIsAClearError) {
    impl->_imageCellPrefab = nullptr;
    Activate();
    EXPECT_THROW(impl->UpdateData(Items({"a", "b"})), engine::NullObjectError);
    EXPECT_EQ(table->LoadedCount(), 0);
}

TEST_F(ExpandableTableTest, FinishingAnExpandCollapsesTheOthers) {
    impl->_cellCloseExpand = true;
    Activate();
    impl->UpdateData(Items({"a", "b", "c", "d", "e", "f"}));
    auto& five = *impl->_tab1DataList[5];
    five.isExpanded = true;
    five.scalar = 300;
    auto& four = *impl->_tab1DataList[4];
    four.scalar = 120; // animating, not expanded
    table->GetLoadedCell<TolvikTabelViewCell>(2)->OnClickExpandButton();
    for (int i = 0; i < 3; ++i)
        Step(0.025f);
    EXPECT_TRUE(five.isExpanded);
    Step(0.025f);
    EXPECT_FALSE(five.isExpanded);
    EXPECT_FLOAT_EQ(five.scalar, 100);
    EXPECT_FLOAT_EQ(four.scalar, 100);
    EXPECT_TRUE(impl->_tab1DataList[2]->isExpanded);
}

TEST_F(ExpandableTableTest, CellsWithoutARowAnswerFalse) {
    Activate();
    auto* bare = engine::GameObject::Create("Bare");
    bare->AddComponent<engine::RectTransform>();
    auto* cell = bare->AddComponent<TolvikTabelViewCell>();
    EXPECT_FALSE(cell->GetExpandStatus());
    cell->OnClickExpandButton();
    EXPECT_FALSE(cell->GetExpandStatus());
}

TEST_F(ExpandableTableTest, AppendKeepsTheRowsInViewAndTakesTheCurrentCallback) {
    Activate();
    impl->UpdateData(Items({"a", "b", "c", "d"}));
    scroll->SetVerticalNormalizedPosition(0);
    Step(0.02f);
    Lua().DoString("cb = function() end");
    impl->SetItemCallback(Eval("cb"));
    float before = content->anchoredPosition.y;
    impl->AppendData(Items({"e", "f"}));
    EXPECT_EQ(table->HolderCount(), 6);
    EXPECT_FLOAT_EQ(content->anchoredPosition.y, before);
    EXPECT_TRUE(impl->_tab1DataList[5]->itemCallback.IsFunction());
    EXPECT_TRUE(impl->_tab1DataList[0]->itemCallback.IsNil());
}

TEST_F(ExpandableTableTest, LuaTableViewAdapterForwardsToTheImplementation) {
    Module("ListPanel", R"(
        local P = {}
        function P.newWith(module, inst) setmetatable(inst, {__index = module}) end
        return P)");
    auto* adapter = root->AddComponent<TolvikLuaTableView>();
    adapter->LuaScriptPath = "ListPanel";
    Activate();
    luabind::LuaTableHandle inst = adapter->luaInstance;
    ASSERT_TRUE(inst);
    EXPECT_EQ(inst.Get<TolvikTableViewImplementation*>("tableView"), impl);
    Lua().LuaEnv()->Globals().Set("adapter", adapter);
    Lua().DoString("adapter:SetItemCallback(function() end); adapter:SetData({{name = 'x'}, {name = 'y'}})");
    EXPECT_EQ(table->HolderCount(), 2);
    EXPECT_TRUE(impl->itemCallbackFunc.IsFunction());
    Lua().DoString("adapter:AppendData({{name = 'z'}}); adapter:ReloadData(); adapter:UpdateData(nil)");
    EXPECT_EQ(table->HolderCount(), 0);
}

TEST_F(ExpandableTableTest, RowCellAdapterReachesLuaOnlyWhenConnected) {
    Activate();
    auto* g = Inactive("Cell");
    g->AddComponent<engine::RectTransform>();
    g->AddComponent<TolvikTabelViewCell>();
    auto* adapter = g->AddComponent<TolvikLuaTabelViewCell>();
    adapter->LuaScriptPath = "RowCell";
    adapter->UpdateData(Eval("{name = 'early'}")); // before the creation callback
    g->SetActive(true);
    EXPECT_EQ(adapter->luaInstance.Get<TolvikTabelViewCell*>("tableCell"),
              g->GetComponent<TolvikTabelViewCell>());
    adapter->UpdateData(Eval("{name = 'now'}"));
    adapter->SetItemCallback(LuaValue(1));
    adapter->SetItemCallback(LuaValue(2));
    EXPECT_EQ(Calls(), "update now,callback 1,callback 2");

    ClearCalls();
    auto* plain = engine::GameObject::Create("NoScript");
    plain->AddComponent<engine::RectTransform>();
    plain->AddComponent<TolvikTabelViewCell>();
    auto* silent = plain->AddComponent<TolvikLuaTabelViewCell>();
    silent->UpdateData(Eval("{name = 'x'}"));
    silent->SetItemCallback(LuaValue(3));
    EXPECT_EQ(Calls(), "");
    EXPECT_FALSE(silent->luaInstance);
}

} // namespace
