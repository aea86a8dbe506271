/*
 * Counts frames in Update and, once an interval has passed, turns the count into an average rate
 * that OnGUI draws. The figure stays unchanged between intervals.
 */
#include "core/TolvikFPS.h"

#include <cmath>
#include <string>

#include <fmt/format.h>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Fields.h"
#include "engine/GUI.h"
#include "engine/Time.h"

namespace Tolvik {

namespace {

// The value with no decimals, rounded half away from zero.
std::string FormatNoDecimals(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    // Rounding comes first because the formatter would take ties to even: 2.5 has to show as 3,
    // not 2.
    double rounded = std::round(static_cast<double>(value)) + 0.0; // + 0.0 turns -0 into 0
    return fmt::format("{:.0f}", rounded);
}

} // namespace

void TolvikFPS::DeclareFields(engine::FieldList<TolvikFPS>& fields) {
    fields.Add("f_UpdateInterval", &TolvikFPS::f_UpdateInterval);
}

void TolvikFPS::Start() {
    engine::DontDestroyOnLoad(&GetGameObject());
    f_LastInterval = engine::Time::realtimeSinceStartup();
    i_Frames = 0;
    startFrame_ = engine::Time::frameCount();
}

void TolvikFPS::Update() {
    // The frame that starts the measurement has no elapsed time in it: it is not counted.
    if (engine::Time::frameCount() == startFrame_) return;
    ++i_Frames;
    float now = engine::Time::realtimeSinceStartup();
    // Divides by the time really elapsed, not by the nominal interval: 31 frames in 0.51 s give
    // about 60.8, shown as 61. The next interval starts at now, so an overrun is not carried into
    // it.
    if (now > f_LastInterval + f_UpdateInterval) {
        f_Fps = static_cast<float>(i_Frames) / (now - f_LastInterval);
        i_Frames = 0;
        f_LastInterval = now;
    }
}

void TolvikFPS::OnGUI() {
    engine::GUIStyle style;
    style.textColor = {130, 248, 0, 1}; // passed as they stand, not scaled into 0..1
    style.fontSize = fpsFontSize;
    engine::GUI::Label(rectPosition, "FPS:" + FormatNoDecimals(f_Fps), style);
}

void TolvikFPS::SetPosForFPS(int pos, int fontSize) {
    float w = static_cast<float>(engine::Screen::width());
    float h = static_cast<float>(engine::Screen::height());
    // Corners: 2 is top right, 3 bottom left, 4 bottom right, and other values mean top left. At
    // 1920 by 1080, corner 4 puts the label at (1775, 1025). The screen size is read only during
    // this call, so a later resize does not move the label.
    switch (pos) {
    case 2:
        rectPosition = {w - 145, 15, 125, 40};
        break;
    case 3:
        rectPosition = {20, h - 55, 125, 40};
        break;
    case 4:
        rectPosition = {w - 145, h - 55, 125, 40};
        break;
    default:
        rectPosition = {20, 15, 125, 40};
        break;
    }
    fpsFontSize = fontSize;
}

void TolvikFPS::DestroyFPS() { engine::Object::Destroy(&GetGameObject()); }

} // namespace Tolvik
