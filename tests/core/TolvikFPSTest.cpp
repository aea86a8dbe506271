/*
 * Runs the frame-rate overlay in an engine with a 1080x1920 screen and reads back the labels that
 * the GUI recorder kept. Every frame gets its length from the test, so the expected rate can be
 * worked out exactly. Changes to the overlay are checked after a further frame, because the label
 * has to be drawn again before it can be read.
 */
#include "core/TolvikFPS.h"

#include <gtest/gtest.h>
#include <string>

#include "engine/Engine.h"
#include "engine/GUI.h"
#include "engine/Time.h"

namespace {

using engine::GUIElementKind;
using engine::GUIRecorder;
using Tolvik::TolvikFPS;

engine::Engine::Config Phone() {
    engine::Engine::Config config;
    config.screenWidth = 1080;
    config.screenHeight = 1920;
    return config;
}

class TolvikFPSTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so the engine exists by the time Instance() is
    // called for the next one.
    engine::Engine engine{Phone()};
    TolvikFPS* fps = TolvikFPS::Instance();
    engine::GUIElement Drawn() {
        auto labels = GUIRecorder::Find(GUIElementKind::Label);
        // ASSERT_EQ needs a function returning void, so a wrong count is only recorded here, and
        // the check below keeps labels[0] from being read on an empty list.
        EXPECT_EQ(labels.size(), 1u);
        return labels.empty() ? engine::GUIElement{} : labels[0];
    }
    void Run(int frames, float delta) {
        for (int i = 0; i < frames; ++i)
            engine.RunFrame(delta);
    }
};

TEST_F(TolvikFPSTest, ShowsZeroUntilTheFirstIntervalEnds) {
    Run(1, 1.0f / 60);
    engine::GUIElement label = Drawn();
    EXPECT_EQ(label.text, "FPS:0");
    EXPECT_EQ(label.rect, std::optional<engine::Rect>(engine::Rect{20, 15, 125, 40}));
    EXPECT_EQ(label.style.fontSize, 28);
    EXPECT_EQ(label.style.textColor, (engine::Color{130, 248, 0, 1}));
}

TEST_F(TolvikFPSTest, SteadySixtyFramesASecondShowsSixty) {
    Run(70, 1.0f / 60);
    EXPECT_EQ(Drawn().text, "FPS:60");
    Run(60, 1.0f / 60);
    EXPECT_EQ(Drawn().text, "FPS:60");
}

// The first frame only starts the measurement: it has no elapsed time and is not counted.
TEST(TolvikFPSFirstInterval, ShowsTheSteadyRateRightAfterTheFirstInterval) {
    for (int rate : {60, 10}) {
        engine::Engine engine{Phone()};
        TolvikFPS::Instance();
        std::string shown = "FPS:0";
        // Two seconds of frames bound the loop at either rate. It stops at the first text other
        // than "FPS:0", so the value checked is the first one measured, not a later one that has
        // settled.
        for (int frame = 0; frame < 2 * rate && shown == "FPS:0"; ++frame) {
            engine.RunFrame(1.0f / static_cast<float>(rate));
            auto labels = GUIRecorder::Find(GUIElementKind::Label);
            ASSERT_EQ(labels.size(), 1u);
            shown = labels[0].text;
        }
        EXPECT_EQ(shown, "FPS:" + std::to_string(rate));
    }
}

TEST_F(TolvikFPSTest, MeasuresRealTimeNotGameTime) {
    // A time scale of 0 stops game time, so 30 can come only from the unscaled frame lengths.
    engine::Time::setTimeScale(0);
    Run(70, 1.0f / 30);
    EXPECT_EQ(Drawn().text, "FPS:30");
}

TEST_F(TolvikFPSTest, RoundsHalfAwayFromZero) {
    // After the start frame, four frames of 0.25 s and one of 1 s end the 1.5 s interval: five
    // frames in 2 s, 2.5 fps.
    fps->f_UpdateInterval = 1.5f;
    Run(1, 0.5f);
    // These four frames add up to 1.0 s, which is short of the interval. The 1 s frame then brings
    // it to 2 s, and 5 / 2 = 2.5 shows as 3, where rounding half to even would show 2.
    Run(4, 0.25f);
    Run(1, 1.0f);
    EXPECT_EQ(Drawn().text, "FPS:3");
}

TEST_F(TolvikFPSTest, CornersFollowTheScreenSize) {
    struct Case {
        int pos;
        engine::Rect rect;
    };
    // The right column is 1080 - 125 - 20 = 935 and the bottom row is 1920 - 40 - 15 = 1865.
    // Positions outside 1 to 4, here 7 and -3, fall back to the top left.
    for (Case c : {Case{2, {935, 15, 125, 40}}, Case{3, {20, 1865, 125, 40}}, Case{4, {935, 1865, 125, 40}},
                   Case{1, {20, 15, 125, 40}}, Case{7, {20, 15, 125, 40}}, Case{-3, {20, 15, 125, 40}}}) {
        fps->SetPosForFPS(c.pos, 40 + c.pos);
        Run(1, 0.016f);
        engine::GUIElement label = Drawn();
        EXPECT_EQ(label.rect, std::optional<engine::Rect>(c.rect)) << c.pos;
        EXPECT_EQ(label.style.fontSize, 40 + c.pos);
    }
}

TEST_F(TolvikFPSTest, PlacedOverlayBecomesPersistentOnItsFirstFrame) {
    auto* placed = engine::GameObject::Create("Overlay")->AddComponent<TolvikFPS>();
    EXPECT_NE(placed->GetGameObject().GetScene(), &engine::Scenes().PersistentScene());
    Run(1, 0.016f);
    EXPECT_EQ(placed->GetGameObject().GetScene(), &engine::Scenes().PersistentScene());
}

TEST_F(TolvikFPSTest, DestroyFPSStopsTheOverlay) {
    // The raw pointer dangles once the overlay is destroyed, while a Ref compares equal to null.
    engine::Ref<TolvikFPS> old(fps);
    fps->DestroyFPS();
    Run(1, 0.016f);
    EXPECT_EQ(old, nullptr);
    Run(1, 0.016f);
    EXPECT_TRUE(GUIRecorder::LastPass().empty());
}

} // namespace
