// A UI rectangle: a Transform that also knows its anchors, pivot, size delta and anchored position.
//
// Its size follows the parent's rectangle: size = (anchorMax - anchorMin) * parentSize + sizeDelta,
// where parentSize is the size of the parent's rectangle (zero when the parent is no RectTransform).
// The anchored position is the pivot's offset from the anchor reference point (the anchors'
// rectangle interpolated at the pivot). The headless engine keeps it apart from localPosition:
// UI placement is read from the anchors, never from the 3D transform.
//
// An object becomes a UI rectangle by AddComponent<RectTransform>(), which replaces its Transform.
#pragma once

#include "engine/Math.h"
#include "engine/Transform.h"

namespace engine {

class RectTransform : public Transform {
    ENGINE_OBJECT(RectTransform, "Engine.RectTransform", Transform)
public:
    static void DeclareFields(FieldList<RectTransform>& fields);

    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 sizeDelta{100.0f, 100.0f};
    Vector2 anchoredPosition{0.0f, 0.0f};

    // The size of this rectangle.
    Vector2 RectSize() const;
    // This rectangle in its own local space: (-pivot * size, size).
    Rect GetRect() const;
    // This rectangle in the local space of its parent's rectangle.
    Rect RectInParent() const;

    // The parent as a UI rectangle, or null.
    RectTransform* ParentRect() const;
};

// The transform of `object` as a UI rectangle; throws std::bad_cast when it is a plain Transform.
RectTransform& AsRectTransform(Transform& transform);

} // namespace engine
