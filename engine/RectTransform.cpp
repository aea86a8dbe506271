#include "engine/RectTransform.h"

#include "engine/Fields.h"

#include <typeinfo>

namespace engine {

void RectTransform::DeclareFields(FieldList<RectTransform>& fields) {
    fields.Add("anchorMin", &RectTransform::anchorMin)
        .Add("anchorMax", &RectTransform::anchorMax)
        .Add("pivot", &RectTransform::pivot)
        .Add("sizeDelta", &RectTransform::sizeDelta)
        .Add("anchoredPosition", &RectTransform::anchoredPosition);
}

RectTransform* RectTransform::ParentRect() const {
    Transform* p = GetParent();
    return p ? Cast<RectTransform>(p) : nullptr;
}

Vector2 RectTransform::RectSize() const {
    Vector2 parentSize;
    if (RectTransform* p = ParentRect()) parentSize = p->RectSize();
    return {(anchorMax.x - anchorMin.x) * parentSize.x + sizeDelta.x,
            (anchorMax.y - anchorMin.y) * parentSize.y + sizeDelta.y};
}

Rect RectTransform::GetRect() const {
    Vector2 size = RectSize();
    return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

Rect RectTransform::RectInParent() const {
    Rect parent;
    if (RectTransform* p = ParentRect()) parent = p->GetRect();
    Vector2 size = RectSize();
    float minX = parent.x + anchorMin.x * parent.width;
    float maxX = parent.x + anchorMax.x * parent.width;
    float minY = parent.y + anchorMin.y * parent.height;
    float maxY = parent.y + anchorMax.y * parent.height;
    float pivotX = minX + (maxX - minX) * pivot.x + anchoredPosition.x;
    float pivotY = minY + (maxY - minY) * pivot.y + anchoredPosition.y;
    return {pivotX - pivot.x * size.x, pivotY - pivot.y * size.y, size.x, size.y};
}

RectTransform& AsRectTransform(Transform& transform) {
    if (auto* r = Cast<RectTransform>(&transform)) return *r;
    throw std::bad_cast();
}

} // namespace engine
