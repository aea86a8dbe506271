// Screen fit for a UI scaler: on screens wider than 1:2 (height / width below 2.0) the reference
// width grows with the screen's aspect. Acts once, in its creation callback, on the scaler of its
// own object (nothing without one).
#pragma once

#include "engine/Component.h"

class CanvasUnit : public engine::Component {
    ENGINE_OBJECT(CanvasUnit, "CanvasUnit", engine::Component)
protected:
    void Awake() override;
};
