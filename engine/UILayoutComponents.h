// Small UI components that only hold settings in the headless engine: the opacity group, the
// canvas scaler, the grid layout and the camera's projection size.
#pragma once

#include "engine/Math.h"
#include "engine/UIBehaviour.h"

namespace engine {

// Multiplies the alpha of every graphic below it.
class CanvasGroup : public UIBehaviour {
    ENGINE_OBJECT(CanvasGroup, "Engine.CanvasGroup", UIBehaviour)
public:
    static void DeclareFields(FieldList<CanvasGroup>& fields);
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
};

// Scales a canvas so that its reference resolution fits the screen.
class CanvasScaler : public UIBehaviour {
    ENGINE_OBJECT(CanvasScaler, "Engine.CanvasScaler", UIBehaviour)
public:
    static void DeclareFields(FieldList<CanvasScaler>& fields);
    Vector2 referenceResolution{800.0f, 600.0f};
};

// Lays its children out in a grid of equal cells.
class GridLayoutGroup : public UIBehaviour {
    ENGINE_OBJECT(GridLayoutGroup, "Engine.GridLayoutGroup", UIBehaviour)
public:
    static void DeclareFields(FieldList<GridLayoutGroup>& fields);
    Vector2 cellSize{100.0f, 100.0f};
    Vector2 spacing{0.0f, 0.0f};
};

// A camera; only its projection settings exist in the headless engine.
class Camera : public Component {
    ENGINE_OBJECT(Camera, "Engine.Camera", Component)
public:
    static void DeclareFields(FieldList<Camera>& fields);
    bool orthographic = true;
    float orthographicSize = 5.0f;
};

} // namespace engine
