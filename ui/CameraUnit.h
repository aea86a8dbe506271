// Screen fit for an orthographic camera: on screens taller than the 720 x 1440 design (height /
// width above 2.0) the camera's view grows so the design width still fits. Acts once, in its
// first-frame callback, on the camera of its own object (nothing without one).
#pragma once

#include "engine/Component.h"

class CameraUnit : public engine::Component {
    ENGINE_OBJECT(CameraUnit, "CameraUnit", engine::Component)
protected:
    void Start() override;
};
