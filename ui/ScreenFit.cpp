// The three screen-fit helpers: CameraUnit, CanvasUnit and GridLayoutWidthAdpter. The design size
// is 720 x 1440; all arithmetic is in float, in the order the layout code has always used.
#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/UILayoutComponents.h"
#include "ui/CameraUnit.h"
#include "ui/CanvasUnit.h"
#include "ui/GridLayoutWidthAdpter.h"

#include <cmath>
#include <string>

namespace {
constexpr float kDesignWidth = 720.0f;
constexpr float kDesignHeight = 1440.0f;

// The screen size in pixels, when it has one. A screen reported with a zero width or height has
// no shape to fit to: the ratios below would be infinite or not a number, and an infinity
// converted to an integer is undefined. The target is then left as it is, with a warning.
bool ScreenSize(const char* helper, float& w, float& h) {
    const int width = engine::Screen::width(), height = engine::Screen::height();
    if (width > 0 && height > 0) {
        w = static_cast<float>(width);
        h = static_cast<float>(height);
        return true;
    }
    engine::Debug::LogWarning(std::string(helper) + ": the screen size is " + std::to_string(width) + " x " +
                              std::to_string(height) + "; nothing is fitted.");
    return false;
}
} // namespace

void CameraUnit::Start() {
    auto* camera = GetComponent<engine::Camera>();
    float w, h;
    if (!camera || !ScreenSize("CameraUnit", w, h)) return;
    float b = kDesignHeight;
    if (h / w > kDesignHeight / kDesignWidth) {
        float t = (kDesignWidth / w) * h;
        // Halves go to the even neighbour. The rounded value is integral already: it is kept as a
        // float rather than passed through an int, which is undefined for a value beyond its range.
        b = std::nearbyint(t);
    }
    camera->orthographicSize = camera->orthographicSize * (b / kDesignHeight);
}

void CanvasUnit::Awake() {
    auto* scaler = GetComponent<engine::CanvasScaler>();
    float w, h;
    if (!scaler || !ScreenSize("CanvasUnit", w, h)) return;
    if (!(h / w < 2.0f)) return;
    engine::Vector2 reference = scaler->referenceResolution;
    scaler->referenceResolution = {((w + w) / h) * reference.x, reference.y};
}

namespace Assets::Scripts::Tests {

void GridLayoutWidthAdpter::Awake() {
    auto* grid = GetComponent<engine::GridLayoutGroup>();
    float w, h;
    if (!grid || !ScreenSize("GridLayoutWidthAdpter", w, h)) return;
    const float c = ((w / h) + (w / h)) * grid->cellSize.x;
    if (c > grid->cellSize.x) grid->cellSize = {c, grid->cellSize.y};
}

} // namespace Assets::Scripts::Tests
