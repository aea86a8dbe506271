#include "engine/ScrollRect.h"

#include "engine/Fields.h"

namespace engine {

void ScrollRect::DeclareFields(FieldList<ScrollRect>& fields) {
    fields.Add("content", &ScrollRect::content)
        .Add("viewport", &ScrollRect::viewport)
        .Add("horizontal", &ScrollRect::horizontal)
        .Add("vertical", &ScrollRect::vertical);
}

RectTransform* ScrollRect::ViewRect() const {
    if (RectTransform* v = viewport.Get()) return v;
    return Cast<RectTransform>(&GetTransform());
}

namespace {
float& Axis(Vector2& v, int axis) { return axis == 0 ? v.x : v.y; }
float Min(const Rect& r, int axis) { return axis == 0 ? r.x : r.y; }
float Size(const Rect& r, int axis) { return axis == 0 ? r.width : r.height; }
} // namespace

Vector2 ScrollRect::GetNormalizedPosition() const {
    RectTransform* c = content.Get();
    RectTransform* view = ViewRect();
    if (!c || !view) return {};
    Rect cr = c->RectInParent();
    Rect vr = view->GetRect();
    Vector2 out;
    for (int axis = 0; axis < 2; ++axis) {
        float hidden = Size(cr, axis) - Size(vr, axis);
        if (hidden <= 0) {
            Axis(out, axis) = Min(vr, axis) > Min(cr, axis) ? 1.0f : 0.0f;
            continue;
        }
        Axis(out, axis) = (Min(vr, axis) - Min(cr, axis)) / hidden;
    }
    return out;
}

void ScrollRect::SetNormalizedPosition(Vector2 value) {
    SetNormalizedPosition(value.x, 0);
    SetNormalizedPosition(value.y, 1);
}

void ScrollRect::SetNormalizedPosition(float value, int axis) {
    RectTransform* c = content.Get();
    RectTransform* view = ViewRect();
    if (!c || !view) return;
    Rect cr = c->RectInParent();
    Rect vr = view->GetRect();
    float hidden = Size(cr, axis) - Size(vr, axis);
    float wantedMin = Min(vr, axis) - value * hidden;
    Axis(c->anchoredPosition, axis) += wantedMin - Min(cr, axis);
}

ScrollRect::Snapshot ScrollRect::Take() const {
    Snapshot s;
    if (RectTransform* c = content.Get()) {
        s.position = c->anchoredPosition;
        s.contentSize = c->RectSize();
    }
    if (RectTransform* v = ViewRect()) s.viewSize = v->RectSize();
    return s;
}

void ScrollRect::OnEnable() { previous_ = Take(); }

void ScrollRect::LateUpdate() {
    Snapshot now = Take();
    if (now == previous_) return;
    previous_ = now;
    onValueChanged.Invoke(GetNormalizedPosition());
}

} // namespace engine
