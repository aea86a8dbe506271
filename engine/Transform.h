// Placement of a scene object: local position, rotation and scale relative to its parent.
// Every GameObject has exactly one, as its first component; the hierarchy itself lives on the
// GameObject and Transform forwards to it.
#pragma once

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

class Transform : public Component {
    ENGINE_OBJECT(Transform, "Engine.Transform", Component)
public:
    static void DeclareFields(FieldList<Transform>& fields);

    Vector3 localPosition;
    Quaternion localRotation;
    Vector3 localScale = Vector3::One();

    Transform* GetParent() const;
    // Moves the object under `parent`; with worldPositionStays the world placement is kept.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    int ChildCount() const;
    Transform* GetChild(int index) const;
    Transform* Find(const std::string& path) const;

    Vector3 GetPosition() const;
    void SetPosition(Vector3 world);
    Quaternion GetRotation() const;
    void SetRotation(Quaternion world);
    Vector3 LossyScale() const;
    Vector3 TransformPoint(Vector3 local) const;
    Vector3 InverseTransformPoint(Vector3 world) const;
};

} // namespace engine
