// The records of physics contacts and the listener interfaces a component implements to receive
// them. Every listener member does nothing unless overridden.
#pragma once

#include "engine/Collider.h"
#include "engine/GameObject.h"
#include "engine/Math.h"
#include "engine/Object.h"

namespace engine {

// A 3D contact as one side sees it.
struct Collision {
    Ref<Collider> collider;     // the other side's collider
    Ref<GameObject> gameObject; // the other side's object
    Vector3 relativeVelocity;   // of the other side against this one
};

// A 2D contact as one side sees it.
struct Collision2D {
    Ref<Collider2D> collider;      // the other side's collider
    Ref<Collider2D> otherCollider; // this side's collider
    Ref<GameObject> gameObject;    // the other side's object
    Vector2 relativeVelocity;
};

class ICollisionListener {
public:
    virtual ~ICollisionListener() = default;
    virtual void OnCollisionEnter(Collision&) {}
    virtual void OnCollisionStay(Collision&) {}
    virtual void OnCollisionExit(Collision&) {}
};

class ICollision2DListener {
public:
    virtual ~ICollision2DListener() = default;
    virtual void OnCollisionEnter2D(Collision2D&) {}
    virtual void OnCollisionStay2D(Collision2D&) {}
    virtual void OnCollisionExit2D(Collision2D&) {}
};

// Trigger events carry the other side's collider.
class ITriggerListener {
public:
    virtual ~ITriggerListener() = default;
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerStay(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}
};

class ITrigger2DListener {
public:
    virtual ~ITrigger2DListener() = default;
    virtual void OnTriggerEnter2D(Collider2D&) {}
    virtual void OnTriggerStay2D(Collider2D&) {}
    virtual void OnTriggerExit2D(Collider2D&) {}
};

} // namespace engine
