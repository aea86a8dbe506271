#include "app/ProjectileMoveScript.h"

#include "app/AppManager.h"
#include "engine/EffectMath.h"
#include "engine/EffectParticles.h"
#include "engine/EffectRandom.h"
#include "engine/Engine.h"
#include "engine/Fields.h"
#include "engine/Time.h"
#include "engine/Transform.h"

using engine::EffectMath;
using engine::Quaternion;
using engine::Vector3;

namespace {

// The particle system on `object`, or else on its first child; null when neither has one.
engine::ParticleSystem* EffectParticles(engine::GameObject& object) {
    if (auto* ps = object.GetComponent<engine::ParticleSystem>()) return ps;
    if (object.GetChildren().empty()) return nullptr;
    return object.GetChildren().front()->GetComponent<engine::ParticleSystem>();
}

// Makes an effect from `prefab` and destroys it after its particle system's duration. An effect
// without a particle system is left to its template's own devices.
void SpawnTimedEffect(const engine::GameObject& prefab, Vector3 position, Quaternion rotation,
                      Vector3 forward, bool setForward) {
    engine::GameObject* effect = engine::Instantiate(prefab, position, rotation);
    if (setForward) effect->GetTransform().SetRotation(EffectMath::LookRotation(forward));
    if (engine::ParticleSystem* ps = EffectParticles(*effect)) engine::Object::Destroy(effect, ps->duration);
}

} // namespace

void ProjectileMoveScript::DeclareFields(engine::FieldList<ProjectileMoveScript>& f) {
    f.Add("speed", &ProjectileMoveScript::speed)
        .Add("accuracy", &ProjectileMoveScript::accuracy)
        .Add("fireRate", &ProjectileMoveScript::fireRate)
        .Add("muzzlePrefab", &ProjectileMoveScript::muzzlePrefab)
        .Add("hitPrefab", &ProjectileMoveScript::hitPrefab)
        .Add("shotSFX", &ProjectileMoveScript::shotSFX)
        .Add("collSFX", &ProjectileMoveScript::collSFX)
        .Add("hitSFX", &ProjectileMoveScript::hitSFX)
        .Add("sfxAudioScale", &ProjectileMoveScript::sfxAudioScale)
        .Add("trails", &ProjectileMoveScript::trails)
        .Add("rebound", &ProjectileMoveScript::rebound);
}

void ProjectileMoveScript::Start() {
    engine::Transform& t = GetTransform();
    rb = GetComponent<engine::Rigidbody>();
    lockZ = t.GetPosition().z;

    if (accuracy != 100) {
        accuracy = 1 - accuracy / 100;
        float a = accuracy;
        float r = engine::EffectRandom::Range(-a, a);
        int s = engine::EffectRandom::Range(0, 2);
        offset = s == 0 ? Vector3{0, -r, 0} : Vector3{0, r, 0};
        r = engine::EffectRandom::Range(-a, a);
        s = engine::EffectRandom::Range(0, 2);
        offset.z = s == 0 ? -r : r;
    }

    if (engine::GameObject* muzzle = muzzlePrefab.Get())
        SpawnTimedEffect(*muzzle, t.GetPosition(), Quaternion::Identity(),
                         EffectMath::Forward(t.GetRotation()) + offset, true);

    Vector3 e = EffectMath::EulerAngles(t.localRotation);
    if (e.x != 270) t.localRotation = Quaternion::Euler(e.x, e.y, 90);
}

void ProjectileMoveScript::Update() {
    engine::Rigidbody* body = rb.Get();
    if (speed == 0 || !body) return;
    Vector3 forward = EffectMath::Forward(GetTransform().GetRotation());
    forward.z = 0;
    Vector3 p = body->position() + forward * (speed * engine::Time::deltaTime());
    p.z = lockZ;
    body->position(p);
}

void ProjectileMoveScript::OnEffectCollisionEnter(const engine::EffectCollision& collision) {
    if (collision.contacts.empty()) return;
    const engine::EffectContact& contact = collision.contacts.front();
    engine::Transform& t = GetTransform();

    Vector3 r = EffectMath::Reflect(EffectMath::Forward(t.GetRotation()), contact.normal);
    t.SetRotation(EffectMath::FromToRotation({0, 0, 1}, {r.x, r.y, 0}));

    Vector3 e = EffectMath::EulerAngles(t.localRotation);
    if (e.x != 270 && (e.y == 90 || e.y == 270)) t.localRotation = Quaternion::Euler(e.x, e.y, 90);

    engine::GameObject* other = collision.gameObject.Get();
    if ((other && other->CompareTag("bullet")) || collided || rebound) {
        PlayCollisionAudio();
        return;
    }
    HitEffect(contact);
}

void ProjectileMoveScript::PlayLaunchAudio() {
    if (shotSFX.Get()) AppManager::playFightAudioEffect(shotSFX, sfxAudioScale.x);
}

void ProjectileMoveScript::PlayCollisionAudio() {
    if (collSFX.Get()) AppManager::playFightAudioEffect(collSFX, sfxAudioScale.y);
}

void ProjectileMoveScript::HitEffect(const engine::EffectContact& contact) {
    if (collided) return;
    collided = true;

    if (hitSFX.Get()) AppManager::playFightAudioEffect(hitSFX, sfxAudioScale.z);

    for (const engine::Ref<engine::GameObject>& trail : trails) {
        engine::GameObject* object = trail.Get();
        if (!object) continue;
        object->GetTransform().SetParent(nullptr);
        if (auto* ps = object->GetComponent<engine::ParticleSystem>()) {
            ps->Stop();
            engine::Object::Destroy(object, ps->duration + ps->startLifetimeMax);
        }
    }
    trails.clear();

    speed = 0;
    if (engine::Rigidbody* body = rb.Get()) body->isKinematic = true;

    if (engine::GameObject* hit = hitPrefab.Get())
        SpawnTimedEffect(*hit, contact.point, EffectMath::FromToRotation({0, 1, 0}, contact.normal), {},
                         false);

    StartRoutine(DestroyParticle(0));
}

engine::Routine ProjectileMoveScript::DestroyParticle(float waitTime) {
    engine::Transform& t = GetTransform();
    if (t.ChildCount() > 0 && waitTime != 0) {
        engine::Ref<engine::Transform> first(t.GetChild(0));
        std::vector<engine::Ref<engine::Transform>> grandchildren;
        for (int i = 0; i < first->ChildCount(); ++i)
            grandchildren.emplace_back(first->GetChild(i));
        const Vector3 step{0.1f, 0.1f, 0.1f};
        while (first.Get() && first->localScale.x > 0) {
            co_await engine::WaitForSeconds{0.01f};
            if (!first.Get()) break;
            first->localScale = first->localScale - step;
            for (const auto& g : grandchildren)
                if (engine::Transform* gt = g.Get()) gt->localScale = gt->localScale - step;
        }
    }
    co_await engine::WaitForSeconds{waitTime};
    engine::Object::Destroy(&GetGameObject());
}

#include "luabind/Class.h"

namespace luabind {
template <>
struct IsValueType<engine::EffectContact> : std::true_type {};
} // namespace luabind

LUABIND_REGISTER(ProjectileMoveScript) {
    luabind::Class<engine::EffectContact>("Engine.EffectContact")
        .Constructor<>()
        .Constructor<Vector3, Vector3>()
        .Field("point", &engine::EffectContact::point)
        .Field("normal", &engine::EffectContact::normal);

    using P = ProjectileMoveScript;
    luabind::Class<P>("ProjectileMoveScript")
        .Field("speed", &P::speed)
        .Field("accuracy", &P::accuracy)
        .Field("fireRate", &P::fireRate)
        .Field("muzzlePrefab", &P::muzzlePrefab)
        .Field("hitPrefab", &P::hitPrefab)
        .Field("shotSFX", &P::shotSFX)
        .Field("collSFX", &P::collSFX)
        .Field("hitSFX", &P::hitSFX)
        .Field("sfxAudioScale", &P::sfxAudioScale)
        .Field("trails", &P::trails)
        .Field("rebound", &P::rebound)
        .Method("PlayLaunchAudio", &P::PlayLaunchAudio)
        .Method("PlayCollisionAudio", &P::PlayCollisionAudio)
        .Method("HitEffect", &P::HitEffect)
        // Lua cannot hold a frame routine: the call runs it on the projectile.
        .Method("DestroyParticle",
                [](P& self, float waitTime) { self.StartRoutine(self.DestroyParticle(waitTime)); });
}
