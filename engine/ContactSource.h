// A scriptable source of physics contacts, in place of a simulation.
//
//   engine::ContactSource contacts;             // hooked into the current engine's physics steps
//   contacts.Begin(ball, wall, {0, -2, 0});     // next step: enter on both sides
//   engine.RunFrame(dt);                        // later steps: stay
//   contacts.End(ball, wall);                   // next step: exit
//
// Events are raised after each fixed step. A contact where either collider is a trigger raises
// trigger events (each side gets the other's collider); otherwise collision events (each side gets
// a record naming the other side, the relative velocity negated for the second). Each event goes to
// every active and enabled component of the side's object that implements the listener; one that
// throws is logged at exception level and the rest still run. A contact whose collider is gone or
// inactive at a step ends without an exit. Begin and End within one step cancel out. Main thread
// only.
#pragma once

#include "engine/Collider.h"
#include "engine/Math.h"
#include "engine/Object.h"

#include <vector>

namespace engine {

class ContactSource {
public:
    ContactSource();
    ~ContactSource();
    ContactSource(const ContactSource&) = delete;
    ContactSource& operator=(const ContactSource&) = delete;

    void Begin(Collider* a, Collider* b, Vector3 relativeVelocity = {});
    void End(Collider* a, Collider* b);
    void Begin(Collider2D* a, Collider2D* b, Vector2 relativeVelocity = {});
    void End(Collider2D* a, Collider2D* b);

    // Raises the events of one physics step (the engine's hook calls it after each fixed step).
    void Step();
    size_t ContactCount() const { return contacts_.size(); }

private:
    enum class Phase { New, Touching, Ending };
    struct Contact {
        bool is2D;
        Ref<Component> a, b;
        Vector3 velocity;
        Phase phase;
    };
    void Mark(bool is2D, Component* a, Component* b, Vector3 velocity, bool begin);
    void Raise(const Contact& c, int kind); // kind: 0 enter, 1 stay, 2 exit

    std::vector<Contact> contacts_;
    int hook_ = 0;
};

} // namespace engine
