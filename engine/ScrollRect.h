// A scroll area: a viewport rectangle through which a larger content rectangle is seen.
//
// The normalized position is derived from the geometry, per axis: 0 when the content's lower
// (left, bottom) edge meets the viewport's, 1 when its upper (right, top) edge does, i.e.
//   normalized = (viewMin - contentMin) / (contentSize - viewSize)
// with the content's rectangle taken in the viewport's space (the content is a child of the
// viewport). When the content is no larger than the viewport the axis reads 1 when the content
// starts below the viewport's lower edge, else 0. Setting it moves the content's anchored position.
//
// The value-changed event carries the normalized position. It is raised from the late step when
// the content's position or either size changed since the previous late step, never from inside
// the setter. The headless engine has no drag physics: input scrolls by setting the position.
#pragma once

#include "engine/Component.h"
#include "engine/RectTransform.h"
#include "engine/UIEvent.h"

namespace engine {

class ScrollRect : public Component {
    ENGINE_OBJECT(ScrollRect, "Engine.ScrollRect", Component)
public:
    static void DeclareFields(FieldList<ScrollRect>& fields);

    Ref<RectTransform> content;
    // When unset the scroll area's own rectangle is the viewport.
    Ref<RectTransform> viewport;
    bool horizontal = true;
    bool vertical = true;
    UIEvent<Vector2> onValueChanged;

    // The viewport in use: `viewport`, or this object's own rectangle.
    RectTransform* ViewRect() const;

    Vector2 GetNormalizedPosition() const;
    void SetNormalizedPosition(Vector2 value);
    float GetHorizontalNormalizedPosition() const { return GetNormalizedPosition().x; }
    void SetHorizontalNormalizedPosition(float value) { SetNormalizedPosition(value, 0); }
    float GetVerticalNormalizedPosition() const { return GetNormalizedPosition().y; }
    void SetVerticalNormalizedPosition(float value) { SetNormalizedPosition(value, 1); }

protected:
    void OnEnable() override;
    void LateUpdate() override;

private:
    struct Snapshot {
        Vector2 position, contentSize, viewSize;
        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    };
    Snapshot Take() const;
    void SetNormalizedPosition(float value, int axis);
    Snapshot previous_;
};

} // namespace engine
