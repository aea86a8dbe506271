#include "engine/Transform.h"

#include "engine/Fields.h"

namespace engine {

void Transform::DeclareFields(FieldList<Transform>& fields) {
    fields.Add("localPosition", &Transform::localPosition)
        .Add("localRotation", &Transform::localRotation)
        .Add("localScale", &Transform::localScale);
}

Transform* Transform::GetParent() const {
    GameObject* p = GetGameObject().GetParent();
    return p ? &p->GetTransform() : nullptr;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    Vector3 position = GetPosition();
    Quaternion rotation = GetRotation();
    Vector3 scale = LossyScale();
    GetGameObject().SetParent(parent ? &parent->GetGameObject() : nullptr);
    if (!worldPositionStays) return;
    SetPosition(position);
    SetRotation(rotation);
    Vector3 parentScale = parent ? parent->LossyScale() : Vector3::One();
    auto div = [](float a, float b) { return b != 0 ? a / b : a; };
    localScale = {div(scale.x, parentScale.x), div(scale.y, parentScale.y), div(scale.z, parentScale.z)};
}

int Transform::ChildCount() const { return static_cast<int>(GetGameObject().GetChildren().size()); }

Transform* Transform::GetChild(int index) const {
    auto& children = GetGameObject().GetChildren();
    if (index < 0 || index >= static_cast<int>(children.size()))
        throw std::out_of_range("Transform child out of bounds");
    return &children[index]->GetTransform();
}

Transform* Transform::Find(const std::string& path) const {
    GameObject* g = GetGameObject().Find(path);
    return g ? &g->GetTransform() : nullptr;
}

Vector3 Transform::GetPosition() const { return TransformPoint({}); }

void Transform::SetPosition(Vector3 world) {
    Transform* p = GetParent();
    localPosition = p ? p->InverseTransformPoint(world) : world;
}

Quaternion Transform::GetRotation() const {
    Transform* p = GetParent();
    return p ? p->GetRotation() * localRotation : localRotation;
}

void Transform::SetRotation(Quaternion world) {
    Transform* p = GetParent();
    localRotation = p ? p->GetRotation().Inverse() * world : world;
}

Vector3 Transform::LossyScale() const {
    Transform* p = GetParent();
    return p ? Vector3::Scale(p->LossyScale(), localScale) : localScale;
}

Vector3 Transform::TransformPoint(Vector3 local) const {
    Vector3 inParent = localPosition + localRotation.Rotate(Vector3::Scale(localScale, local));
    Transform* p = GetParent();
    return p ? p->TransformPoint(inParent) : inParent;
}

Vector3 Transform::InverseTransformPoint(Vector3 world) const {
    Transform* p = GetParent();
    Vector3 inParent = p ? p->InverseTransformPoint(world) : world;
    Vector3 v = localRotation.Inverse().Rotate(inParent - localPosition);
    auto div = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
    return {div(v.x, localScale.x), div(v.y, localScale.y), div(v.z, localScale.z)};
}

} // namespace engine
