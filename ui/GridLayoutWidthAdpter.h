// Screen fit for a grid layout: on screens wider than 1:2 its cells widen with the screen's aspect.
// Acts once, in its creation callback, on the grid layout of its own object (nothing without one).
#pragma once

#include "engine/Component.h"

namespace Assets::Scripts::Tests {

class GridLayoutWidthAdpter : public engine::Component {
    ENGINE_OBJECT(GridLayoutWidthAdpter, "Assets.Scripts.Tests.GridLayoutWidthAdpter", engine::Component)
protected:
    void Awake() override;
};

} // namespace Assets::Scripts::Tests
