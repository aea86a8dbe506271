// Physics bodies and collision contacts for effect components.
//
// There is no simulation: a body is a placement the components move themselves, and contacts come
// from EffectContactSource, which a test, a tool or a future physics step calls:
//
//   engine::EffectContactSource::BeginContact(*bullet, *wall, {{point, normal}});
//
// Every component of either object that implements IEffectCollisionReceiver hears
// OnEffectCollisionEnter with the other object and the contacts, the normals pointing away from
// the other object (the second object hears them reversed). Main thread only.
#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

class GameObject;

class Rigidbody : public Component {
    ENGINE_OBJECT(Rigidbody, "Engine.Rigidbody", Component)
public:
    static void DeclareFields(FieldList<Rigidbody>& fields);

    // A kinematic body is moved only by its owner's code.
    bool isKinematic = false;
    Vector3 velocity;

    // The body's world position (its object's).
    Vector3 position() const;
    void position(Vector3 world);
};

struct EffectContact {
    Vector3 point;
    Vector3 normal;
    friend bool operator==(const EffectContact&, const EffectContact&) = default;
};

struct EffectCollision {
    Ref<GameObject> gameObject; // the other object
    std::vector<EffectContact> contacts;
    int contactCount() const { return static_cast<int>(contacts.size()); }
};

class IEffectCollisionReceiver {
public:
    virtual ~IEffectCollisionReceiver() = default;
    virtual void OnEffectCollisionEnter(const EffectCollision& collision) = 0;
};

class EffectContactSource {
public:
    // Starts a contact between `a` and `b`; `contacts` are as seen from `a`. Objects that are not
    // active in the hierarchy hear nothing. An exception from a receiver is logged at exception
    // level and the others still hear.
    static void BeginContact(GameObject& a, GameObject& b, const std::vector<EffectContact>& contacts);
};

} // namespace engine
