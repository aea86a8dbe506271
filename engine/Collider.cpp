#include "engine/Collider.h"

#include "engine/Fields.h"

namespace engine {

void Collider::DeclareFields(FieldList<Collider>& fields) { fields.Add("isTrigger", &Collider::isTrigger); }

void Collider2D::DeclareFields(FieldList<Collider2D>& fields) {
    fields.Add("isTrigger", &Collider2D::isTrigger);
}

} // namespace engine
