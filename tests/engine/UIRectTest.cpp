// UI rectangles, the scroll area and keyframe curves.
#include "engine/AnimationCurve.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/RectTransform.h"
#include "engine/ScrollRect.h"

#include <gtest/gtest.h>
#include <typeinfo>
#include <vector>

namespace {

using engine::RectTransform;
using engine::Vector2;

class UIRectTest : public ::testing::Test {
protected:
    engine::Engine engine;
    RectTransform* Rect(const char* name, engine::GameObject* parent = nullptr) {
        auto* g = engine::GameObject::Create(name);
        if (parent) g->SetParent(parent);
        return g->AddComponent<RectTransform>();
    }
};

TEST_F(UIRectTest, SizeFollowsTheParentThroughTheAnchors) {
    RectTransform* parent = Rect("Parent");
    parent->sizeDelta = {400, 200};
    RectTransform* child = Rect("Child", &parent->GetGameObject());
    child->anchorMin = {0, 1};
    child->anchorMax = {1, 1};
    child->pivot = {0, 1};
    child->sizeDelta = {-20, 50};
    EXPECT_EQ(child->RectSize(), (Vector2{380, 50}));
    EXPECT_EQ(&parent->GetGameObject().GetTransform(), parent); // it replaced the transform
    child->anchoredPosition = {10, -5};
    engine::Rect r = child->RectInParent();
    EXPECT_FLOAT_EQ(r.x, -200 + 10);
    EXPECT_FLOAT_EQ(r.y, 100 - 5 - 50);
    EXPECT_FLOAT_EQ(r.width, 380);
    EXPECT_FLOAT_EQ(r.height, 50);
    auto* plain = engine::GameObject::Create("Plain");
    EXPECT_THROW(engine::AsRectTransform(plain->GetTransform()), std::bad_cast);
}

TEST_F(UIRectTest, ScrollAreaNormalizedPositionFollowsTheContent) {
    RectTransform* view = Rect("Scroll");
    view->sizeDelta = {100, 100};
    auto* scroll = view->GetGameObject().AddComponent<engine::ScrollRect>();
    RectTransform* content = Rect("Content", &view->GetGameObject());
    content->anchorMin = {0, 1};
    content->anchorMax = {1, 1};
    content->pivot = {0, 1};
    content->sizeDelta = {0, 500};
    scroll->content = content;
    std::vector<Vector2> seen;
    scroll->onValueChanged.AddListener([&](Vector2 v) { seen.push_back(v); });

    EXPECT_FLOAT_EQ(scroll->GetVerticalNormalizedPosition(), 1); // top shown
    scroll->SetVerticalNormalizedPosition(0.25f);
    EXPECT_FLOAT_EQ(content->anchoredPosition.y, 300);
    EXPECT_FLOAT_EQ(scroll->GetVerticalNormalizedPosition(), 0.25f);
    EXPECT_TRUE(seen.empty()); // never from inside the setter
    engine.RunFrame(0.02f);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FLOAT_EQ(seen[0].y, 0.25f);
    engine.RunFrame(0.02f);
    EXPECT_EQ(seen.size(), 1u); // nothing changed
    content->sizeDelta.y = 900; // a size change is a change too
    engine.RunFrame(0.02f);
    EXPECT_EQ(seen.size(), 2u);
}

TEST(AnimationCurveTest, HermiteSegmentsHeldAtTheEnds) {
    engine::AnimationCurve curve({{1, 1, 2, 2}, {0, 0, 0, 0}});
    EXPECT_FLOAT_EQ(curve.Evaluate(-1), 0);
    EXPECT_FLOAT_EQ(curve.Evaluate(2), 1);
    float t = 0.5f;
    EXPECT_FLOAT_EQ(curve.Evaluate(t), (3 * t * t - 2 * t * t * t) + (t * t * t - t * t) * 2);
    EXPECT_FLOAT_EQ(engine::AnimationCurve().Evaluate(0.3f), 0);
}

} // namespace
