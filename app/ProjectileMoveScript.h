// A projectile of the fight scenes: flies along its forward direction in the depth plane it
// started in, spawns a muzzle flash with an accuracy spread on its first frame, bounces off what
// it touches and, on a real hit, plays its impact effect and removes itself.
//
// Set up on an effect template, which supplies the physics body, the clips, the effect templates
// and the public fields; Lua reads and writes them. Sounds go through
// AppManager::playFightAudioEffect, so the global sound switches apply. Contacts arrive through
// engine::EffectContactSource. Life: flying (speed > 0), bouncing (contacts with "bullet"-tagged
// objects, or every contact when `rebound`), hit (stopped, kinematic, destroyed on the next frame).
#pragma once

#include <vector>

#include "engine/Audio.h"
#include "engine/Component.h"
#include "engine/EffectPhysics.h"
#include "engine/GameObject.h"
#include "engine/Routine.h"

class ProjectileMoveScript : public engine::Component, public engine::IEffectCollisionReceiver {
    ENGINE_OBJECT(ProjectileMoveScript, "ProjectileMoveScript", engine::Component)
public:
    static void DeclareFields(engine::FieldList<ProjectileMoveScript>& fields);

    float speed = 0;
    // Percent, 100 = no spread; replaced on the first frame by the spread factor 1 - accuracy/100.
    float accuracy = 0;
    // Carried for Lua; not read here.
    float fireRate = 0;
    engine::Ref<engine::GameObject> muzzlePrefab;
    engine::Ref<engine::GameObject> hitPrefab;
    engine::Ref<engine::AudioClip> shotSFX;
    engine::Ref<engine::AudioClip> collSFX;
    engine::Ref<engine::AudioClip> hitSFX;
    // Local volume of the launch (x), bounce (y) and hit (z) sounds.
    engine::Vector3 sfxAudioScale{0.95f, 0.95f, 0.95f};
    // Trail effects that outlive the projectile.
    std::vector<engine::Ref<engine::GameObject>> trails;
    // Every contact only bounces.
    bool rebound = false;

    void PlayLaunchAudio();
    void PlayCollisionAudio();
    // The hit: once only. Sound, trails left to fade, stop, impact effect, removal next frame.
    void HitEffect(const engine::EffectContact& contact);
    // The removal routine, to run on this component: shrinks the first child and its children
    // (when waitTime is not 0), waits `waitTime` seconds, then destroys the projectile.
    engine::Routine DestroyParticle(float waitTime);

    // The muzzle flash direction offset drawn on the first frame.
    engine::Vector3 Offset() const { return offset; }
    bool Collided() const { return collided; }

    void OnEffectCollisionEnter(const engine::EffectCollision& collision) override;

protected:
    void Start() override;
    void Update() override;

private:
    engine::Vector3 offset;
    bool collided = false;
    engine::Ref<engine::Rigidbody> rb;
    float lockZ = 0;
};
