#include "engine/UILayoutComponents.h"

#include "engine/ContentSizeFitter.h"
#include "engine/Fields.h"
#include "engine/Graphic.h"

namespace engine {

void ContentSizeFitter::DeclareFields(FieldList<ContentSizeFitter>& fields) {
    fields.Add("horizontalFit", &ContentSizeFitter::horizontalFit)
        .Add("verticalFit", &ContentSizeFitter::verticalFit);
}

void Graphic::DeclareFields(FieldList<Graphic>& fields) {
    fields.Add("color", &Graphic::color).Add("raycastTarget", &Graphic::raycastTarget);
}

void CanvasGroup::DeclareFields(FieldList<CanvasGroup>& fields) {
    fields.Add("alpha", &CanvasGroup::alpha)
        .Add("interactable", &CanvasGroup::interactable)
        .Add("blocksRaycasts", &CanvasGroup::blocksRaycasts);
}

void CanvasScaler::DeclareFields(FieldList<CanvasScaler>& fields) {
    fields.Add("referenceResolution", &CanvasScaler::referenceResolution);
}

void GridLayoutGroup::DeclareFields(FieldList<GridLayoutGroup>& fields) {
    fields.Add("cellSize", &GridLayoutGroup::cellSize).Add("spacing", &GridLayoutGroup::spacing);
}

void Camera::DeclareFields(FieldList<Camera>& fields) {
    fields.Add("orthographic", &Camera::orthographic).Add("orthographicSize", &Camera::orthographicSize);
}

} // namespace engine
