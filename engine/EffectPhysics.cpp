/*
 * Routes a body's position to its object's transform, and delivers a contact to the receivers on
 * both objects, first `a`, then `b` with the normals flipped. Receivers and the second object are
 * held by Ref and looked up again before use, because a callback may destroy them.
 */
#include "engine/EffectPhysics.h"

#include "engine/Engine.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"

namespace engine {

void Rigidbody::DeclareFields(FieldList<Rigidbody>& fields) {
    fields.Add("isKinematic", &Rigidbody::isKinematic).Add("velocity", &Rigidbody::velocity);
}

Vector3 Rigidbody::position() const { return GetTransform().GetPosition(); }
void Rigidbody::position(Vector3 world) { GetTransform().SetPosition(world); }

namespace {

void Tell(GameObject& self, GameObject& other, const std::vector<EffectContact>& contacts) {
    if (!self.ActiveInHierarchy()) return;
    EffectCollision collision{&other, contacts};
    // Collected before the first call, so a receiver that adds or removes components can't disturb
    // the loop over the component list.
    std::vector<Ref<Component>> receivers;
    for (Component* c : self.GetComponents())
        if (dynamic_cast<IEffectCollisionReceiver*>(c)) receivers.emplace_back(c);
    for (const Ref<Component>& r : receivers) {
        Component* c = r.Get();
        if (!c) continue; // destroyed by an earlier receiver
        Engine::Guard([&] { dynamic_cast<IEffectCollisionReceiver*>(c)->OnEffectCollisionEnter(collision); },
                      "OnEffectCollisionEnter");
    }
}

} // namespace

void EffectContactSource::BeginContact(GameObject& a, GameObject& b,
                                       const std::vector<EffectContact>& contacts) {
    Ref<GameObject> other(&b);
    Tell(a, b, contacts);
    if (!other.Get()) return;
    std::vector<EffectContact> reversed = contacts;
    for (EffectContact& c : reversed)
        c.normal = -c.normal;
    Tell(b, a, reversed);
}

} // namespace engine
