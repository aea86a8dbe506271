#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/UILayoutComponents.h"
#include "ui/CameraUnit.h"
#include "ui/CanvasUnit.h"
#include "ui/GridLayoutWidthAdpter.h"

#include <gtest/gtest.h>

namespace {

struct ScreenCase {
    int w, h;
    float cameraFactor;
    float referenceWidth; // from 720
    float cellWidth;      // from 200
};

class ScreenFitTest : public ::testing::TestWithParam<ScreenCase> {
protected:
    engine::Engine engine;
};

TEST_P(ScreenFitTest, FitsOnce) {
    const ScreenCase& c = GetParam();
    engine::Screen::SetResolution(c.w, c.h);

    auto* camObject = engine::GameObject::Create("Camera");
    auto* camera = camObject->AddComponent<engine::Camera>();
    camera->orthographicSize = 10;
    camObject->AddComponent<CameraUnit>();
    EXPECT_FLOAT_EQ(camera->orthographicSize, 10); // waits for the first frame

    auto* canvas = engine::GameObject::Create("Canvas");
    auto* scaler = canvas->AddComponent<engine::CanvasScaler>();
    scaler->referenceResolution = {720, 1440};
    canvas->AddComponent<CanvasUnit>();

    auto* gridObject = engine::GameObject::Create("Grid");
    auto* grid = gridObject->AddComponent<engine::GridLayoutGroup>();
    grid->cellSize = {200, 80};
    gridObject->AddComponent<Assets::Scripts::Tests::GridLayoutWidthAdpter>();

    engine.RunFrame(0.02f);
    engine.RunFrame(0.02f);
    EXPECT_FLOAT_EQ(camera->orthographicSize, 10 * c.cameraFactor);
    EXPECT_FLOAT_EQ(scaler->referenceResolution.x, c.referenceWidth);
    EXPECT_FLOAT_EQ(scaler->referenceResolution.y, 1440);
    EXPECT_FLOAT_EQ(grid->cellSize.x, c.cellWidth);
    EXPECT_FLOAT_EQ(grid->cellSize.y, 80);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ScreenFitTest,
    ::testing::Values(ScreenCase{720, 1440, 1, 720, 200}, ScreenCase{1080, 2160, 1, 720, 200},
                      ScreenCase{1080, 2400, 1600.0f / 1440, 720, 200},
                      ScreenCase{1125, 2436, 1559.0f / 1440, 720, 200}, ScreenCase{1440, 2881, 1, 720, 200},
                      ScreenCase{1440, 2883, 1442.0f / 1440, 720, 200}, ScreenCase{1080, 1920, 1, 810, 225},
                      ScreenCase{1536, 2048, 1, 1080, 300},
                      // t = 2.16e9 lies beyond the range of int: the rounding stays in float.
                      ScreenCase{1, 3000000, 1500000, 720, 200}));

// A screen that reports a zero size (seen while a window is being created) leaves every target as it
// is and says so in the engine log.
class ScreenFitZeroTest : public ::testing::TestWithParam<std::pair<int, int>> {
protected:
    engine::Engine engine;
    engine::LogCapture log;
};

TEST_P(ScreenFitZeroTest, LeavesTheTargetsAsTheyAre) {
    engine::Screen::SetResolution(GetParam().first, GetParam().second);
    auto* g = engine::GameObject::Create("Fit");
    auto* camera = g->AddComponent<engine::Camera>();
    camera->orthographicSize = 10;
    auto* scaler = g->AddComponent<engine::CanvasScaler>();
    scaler->referenceResolution = {720, 1440};
    auto* grid = g->AddComponent<engine::GridLayoutGroup>();
    grid->cellSize = {200, 80};
    g->AddComponent<CameraUnit>();
    g->AddComponent<CanvasUnit>();
    g->AddComponent<Assets::Scripts::Tests::GridLayoutWidthAdpter>();
    engine.RunFrame(0.02f);
    EXPECT_FLOAT_EQ(camera->orthographicSize, 10);
    EXPECT_EQ(scaler->referenceResolution, (engine::Vector2{720, 1440}));
    EXPECT_EQ(grid->cellSize, (engine::Vector2{200, 80}));
    EXPECT_EQ(log.Count(engine::LogType::Warning), 3);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScreenFitZeroTest,
                         ::testing::Values(std::pair{0, 1440}, std::pair{720, 0}, std::pair{0, 0}));

TEST(ScreenFitMissingTarget, DoesNothingWithoutItsComponent) {
    engine::Engine engine;
    engine::LogCapture log;
    auto* g = engine::GameObject::Create("Bare");
    g->AddComponent<CameraUnit>();
    g->AddComponent<CanvasUnit>();
    g->AddComponent<Assets::Scripts::Tests::GridLayoutWidthAdpter>();
    engine.RunFrame(0.02f);
    EXPECT_EQ(log.Count(engine::LogType::Exception), 0);
}

} // namespace
