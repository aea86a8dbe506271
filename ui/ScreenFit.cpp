// The three screen-fit helpers: CameraUnit, CanvasUnit and GridLayoutWidthAdpter. The design size
// is 720 x 1440; all arithmetic is in float, in the order the layout code has always used.
#include "engine/Application.h"
#include "engine/UILayoutComponents.h"
#include "ui/CameraUnit.h"
#include "ui/CanvasUnit.h"
#include "ui/GridLayoutWidthAdpter.h"

#include <cmath>

namespace {
constexpr float kDesignWidth = 720.0f;
constexpr float kDesignHeight = 1440.0f;
} // namespace

void CameraUnit::Start() {
    auto* camera = GetComponent<engine::Camera>();
    if (!camera) return;
    const float w = static_cast<float>(engine::Screen::width());
    const float h = static_cast<float>(engine::Screen::height());
    float b = kDesignHeight;
    if (h / w > kDesignHeight / kDesignWidth) {
        float t = (kDesignWidth / w) * h;
        b = static_cast<float>(static_cast<int>(std::nearbyint(t))); // halves go to the even neighbour
    }
    camera->orthographicSize = camera->orthographicSize * (b / kDesignHeight);
}

void CanvasUnit::Awake() {
    auto* scaler = GetComponent<engine::CanvasScaler>();
    if (!scaler) return;
    const float w = static_cast<float>(engine::Screen::width());
    const float h = static_cast<float>(engine::Screen::height());
    if (!(h / w < 2.0f)) return;
    engine::Vector2 reference = scaler->referenceResolution;
    scaler->referenceResolution = {((w + w) / h) * reference.x, reference.y};
}

namespace Assets::Scripts::Tests {

void GridLayoutWidthAdpter::Awake() {
    auto* grid = GetComponent<engine::GridLayoutGroup>();
    if (!grid) return;
    const float w = static_cast<float>(engine::Screen::width());
    const float h = static_cast<float>(engine::Screen::height());
    const float c = ((w / h) + (w / h)) * grid->cellSize.x;
    if (c > grid->cellSize.x) grid->cellSize = {c, grid->cellSize.y};
}

} // namespace Assets::Scripts::Tests
