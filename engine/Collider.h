// Colliders: the components physics contacts are between, in 3D (Collider) and 2D (Collider2D).
// A collider marked as a trigger reports trigger events instead of collisions. There is no
// simulation: contacts come from a ContactSource.
#pragma once

#include "engine/Component.h"

namespace engine {

class Collider : public Component {
    ENGINE_OBJECT(Collider, "Engine.Collider", Component)
public:
    static void DeclareFields(FieldList<Collider>& fields);
    bool isTrigger = false;
};

class Collider2D : public Component {
    ENGINE_OBJECT(Collider2D, "Engine.Collider2D", Component)
public:
    static void DeclareFields(FieldList<Collider2D>& fields);
    bool isTrigger = false;
};

} // namespace engine
