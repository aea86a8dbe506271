#include "engine/ContactSource.h"

#include "engine/Collision.h"
#include "engine/Debug.h"
#include "engine/Engine.h"

#include <algorithm>
#include <exception>

namespace engine {

namespace {

// Calls `call` on every active and enabled listener L of `object`.
template <class L, class F>
void Notify(GameObject& object, F&& call) {
    std::vector<Ref<Component>> listeners;
    for (Component* c : object.GetComponents())
        if (c->IsActiveAndEnabled() && dynamic_cast<L*>(c)) listeners.emplace_back(c);
    for (const Ref<Component>& ref : listeners) {
        Component* c = ref.Get();
        if (!c || !c->IsActiveAndEnabled()) continue;
        try {
            call(*dynamic_cast<L*>(c));
        } catch (...) {
            Debug::LogException(std::current_exception(), c->GetType().FullName() + " physics event");
        }
    }
}

bool Usable(const Ref<Component>& c) { return c.Get() && c->IsActiveAndEnabled(); }

bool IsTrigger(Component* c) {
    if (auto* c3 = Cast<Collider>(c)) return c3->isTrigger;
    if (auto* c2 = Cast<Collider2D>(c)) return c2->isTrigger;
    return false;
}

} // namespace

ContactSource::ContactSource() {
    hook_ = Engine::Current().AddHook(FramePhase::AfterFixedStep, [this] { Step(); });
}

ContactSource::~ContactSource() {
    if (Engine::Exists()) Engine::Current().RemoveHook(hook_);
}

void ContactSource::Begin(Collider* a, Collider* b, Vector3 v) { Mark(false, a, b, v, true); }
void ContactSource::End(Collider* a, Collider* b) { Mark(false, a, b, {}, false); }
void ContactSource::Begin(Collider2D* a, Collider2D* b, Vector2 v) { Mark(true, a, b, {v.x, v.y, 0}, true); }
void ContactSource::End(Collider2D* a, Collider2D* b) { Mark(true, a, b, {}, false); }

void ContactSource::Mark(bool is2D, Component* a, Component* b, Vector3 velocity, bool begin) {
    auto same = [&](const Contact& c) {
        return (c.a.Get() == a && c.b.Get() == b) || (c.a.Get() == b && c.b.Get() == a);
    };
    auto it = std::find_if(contacts_.begin(), contacts_.end(), same);
    if (begin) {
        if (it == contacts_.end())
            contacts_.push_back({is2D, a, b, velocity, Phase::New});
        else if (it->phase == Phase::Ending)
            it->phase = Phase::Touching; // ended and begun again: still touching
        return;
    }
    if (it == contacts_.end()) return;
    if (it->phase == Phase::New)
        contacts_.erase(it); // never reported
    else
        it->phase = Phase::Ending;
}

void ContactSource::Step() {
    std::vector<Contact> now = contacts_;
    std::erase_if(contacts_,
                  [](const Contact& c) { return c.phase == Phase::Ending || !Usable(c.a) || !Usable(c.b); });
    for (Contact& c : contacts_)
        if (c.phase == Phase::New) c.phase = Phase::Touching;
    for (const Contact& c : now) {
        if (!Usable(c.a) || !Usable(c.b)) continue;
        Raise(c, c.phase == Phase::New ? 0 : c.phase == Phase::Touching ? 1 : 2);
    }
}

void ContactSource::Raise(const Contact& c, int kind) {
    Component* sides[2] = {c.a.Get(), c.b.Get()};
    const bool trigger = IsTrigger(sides[0]) || IsTrigger(sides[1]);
    for (int i = 0; i < 2; ++i) {
        Component* self = sides[i];
        Component* other = sides[1 - i];
        GameObject& object = self->GetGameObject();
        if (!c.is2D) {
            auto* otherCollider = static_cast<Collider*>(other);
            if (trigger) {
                Notify<ITriggerListener>(object, [&](ITriggerListener& l) {
                    if (kind == 0)
                        l.OnTriggerEnter(*otherCollider);
                    else if (kind == 1)
                        l.OnTriggerStay(*otherCollider);
                    else
                        l.OnTriggerExit(*otherCollider);
                });
                continue;
            }
            Collision record{otherCollider, &other->GetGameObject(),
                             i == 0 ? c.velocity : c.velocity * -1.0f};
            Notify<ICollisionListener>(object, [&](ICollisionListener& l) {
                if (kind == 0)
                    l.OnCollisionEnter(record);
                else if (kind == 1)
                    l.OnCollisionStay(record);
                else
                    l.OnCollisionExit(record);
            });
            continue;
        }
        auto* otherCollider = static_cast<Collider2D*>(other);
        if (trigger) {
            Notify<ITrigger2DListener>(object, [&](ITrigger2DListener& l) {
                if (kind == 0)
                    l.OnTriggerEnter2D(*otherCollider);
                else if (kind == 1)
                    l.OnTriggerStay2D(*otherCollider);
                else
                    l.OnTriggerExit2D(*otherCollider);
            });
            continue;
        }
        const float sign = i == 0 ? 1.0f : -1.0f;
        Collision2D record{otherCollider,
                           static_cast<Collider2D*>(self),
                           &other->GetGameObject(),
                           {c.velocity.x * sign, c.velocity.y * sign}};
        Notify<ICollision2DListener>(object, [&](ICollision2DListener& l) {
            if (kind == 0)
                l.OnCollisionEnter2D(record);
            else if (kind == 1)
                l.OnCollisionStay2D(record);
            else
                l.OnCollisionExit2D(record);
        });
    }
}

} // namespace engine
