// The projectile and shake effects, driven frame by frame with the fake clock and contacts from
// the engine's contact source.
#include <gtest/gtest.h>

#include <cmath>

#include "AppFixture.h"
#include "app/ObjectShake.h"
#include "app/ProjectileMoveScript.h"
#include "engine/EffectMath.h"
#include "engine/EffectParticles.h"
#include "engine/EffectPhysics.h"
#include "engine/EffectRandom.h"
#include "engine/Engine.h"
#include "engine/Scene.h"
#include "engine/Transform.h"

namespace {

using namespace apptest;
using engine::EffectMath;
using engine::GameObject;
using engine::Quaternion;
using engine::Ref;
using engine::Vector3;

constexpr float kEps = 1e-4f;

void ExpectNear(Vector3 a, Vector3 b, float eps = kEps) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Drives projectiles and shakes on a real engine. Start runs in the first frame, so a test sets a
// component's fields after creating it and before its first Frames call.
class EffectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetAppState();
        // A fixed seed keeps the random spreads and shakes the same from run to run.
        engine::EffectRandom::InitState(7);
    }
    // gtest destroys the fixture after TearDown, so the state is reset while the engine and the
    // clips that projectiles point to still exist.
    void TearDown() override { ResetAppState(); }

    // With the default step, n frames are n tenths of a second; the effect lifetimes below are
    // chosen to end between two frames.
    void Frames(int n, float dt = 0.1f) {
        for (int i = 0; i < n; ++i)
            eng.RunFrame(dt);
    }

    // A projectile with a body, facing along +x (Euler y = 90) at `position`.
    ProjectileMoveScript* Projectile(Vector3 position = {0, 0, 2}, float yaw = 90) {
        GameObject* g = GameObject::Create("Bullet");
        g->GetTransform().localPosition = position;
        g->GetTransform().localRotation = Quaternion::Euler(0, yaw, 0);
        g->AddComponent<engine::Rigidbody>();
        auto* p = g->AddComponent<ProjectileMoveScript>();
        // 100 means no spread, so a projectile flies exactly along its forward axis unless a test
        // lowers this.
        p->accuracy = 100;
        p->shotSFX = &shot;
        p->collSFX = &coll;
        p->hitSFX = &hit;
        return p;
    }
    // An effect template whose particle system (on itself or on its first child) lasts `duration`.
    GameObject* Effect(const std::string& name, float duration, bool onChild = false) {
        // The template itself stays in the scene as a root object, next to the clones made from
        // it.
        GameObject* g = GameObject::Create(name);
        GameObject* holder = g;
        if (onChild) {
            holder = GameObject::Create(name + "Child");
            holder->SetParent(g);
        }
        holder->AddComponent<engine::ParticleSystem>()->duration = duration;
        return g;
    }
    // Finds a root object whose name starts with `name` and contains "Clone", which skips the
    // template. The match is anchored at the start, so "Muzzle" does not find a clone of
    // "ChildMuzzle". Answers null when there is none.
    static GameObject* Clone(const std::string& name) {
        for (GameObject* g : engine::Scenes().GetActiveScene().GetRootGameObjects())
            if (g->GetName().rfind(name, 0) == 0 && g->GetName().find("Clone") != std::string::npos) return g;
        return nullptr;
    }
    // The tag decides the outcome of a contact: "bullet" bounces the projectile, while the default
    // tag takes the hit unless `rebound` is set.
    static GameObject* Wall(const std::string& tag = "Untagged") {
        GameObject* g = GameObject::Create("Wall");
        g->SetTag(tag);
        return g;
    }
    static Vector3 Forward(const ProjectileMoveScript& p) {
        return EffectMath::Forward(p.GetTransform().GetRotation());
    }
    std::vector<std::string> Played() {
        std::vector<std::string> out;
        for (const auto& s : HubOneShots())
            out.push_back(s.clipName);
        return out;
    }

    engine::Engine eng;
    engine::LogCapture log;
    engine::AudioClip shot{"shot"}, coll{"coll"}, hit{"hit"};
};

// Start turns accuracy into a spread factor and stores it in the same field: 80 becomes 1 - 80/100
// = 0.2, which then bounds the y and z offsets. An accuracy of 100 is left as it is, with no
// offset.
TEST_F(EffectsTest, AccuracySpread) {
    ProjectileMoveScript* exact = Projectile();
    std::vector<ProjectileMoveScript*> spread;
    for (int i = 0; i < 40; ++i) {
        spread.push_back(Projectile());
        spread.back()->accuracy = 80;
    }
    Frames(1);
    EXPECT_EQ(exact->accuracy, 100);
    EXPECT_EQ(exact->Offset(), Vector3::Zero());
    bool negative = false, positive = false;
    for (ProjectileMoveScript* p : spread) {
        EXPECT_NEAR(p->accuracy, 0.2f, 1e-6f);
        Vector3 o = p->Offset();
        EXPECT_EQ(o.x, 0);
        EXPECT_LE(std::fabs(o.y), 0.2f + 1e-6f);
        EXPECT_LE(std::fabs(o.z), 0.2f + 1e-6f);
        negative |= o.y < 0;
        positive |= o.y > 0;
    }
    // Forty draws make it practically certain that both signs turn up, so a one-sided spread would
    // fail here.
    EXPECT_TRUE(negative && positive);
}

TEST_F(EffectsTest, TheSpreadRepeatsWithTheSeed) {
    auto draw = [this] {
        // The offset is drawn during the first frame, so the seed is set again before each
        // projectile starts.
        engine::EffectRandom::InitState(99);
        ProjectileMoveScript* p = Projectile();
        p->accuracy = 50;
        Frames(1);
        return p->Offset();
    };
    EXPECT_EQ(draw(), draw());
}

TEST_F(EffectsTest, FliesInItsDepthPlane) {
    ProjectileMoveScript* still = Projectile({0, 0, 2});
    ProjectileMoveScript* straight = Projectile({0, 0, 2});
    straight->speed = 10;
    // The z part of the movement is dropped without rescaling the rest. Two frames at speed 10
    // cover 2 units, of which x gets 2 * 0.707 = 1.414, while z stays 3.
    ProjectileMoveScript* slanted = Projectile({0, 1, 3}, 45); // forward (0.707, 0, 0.707)
    slanted->speed = 10;
    Frames(1); // first frame: Start, then the first move
    Frames(1);
    ExpectNear(still->GetTransform().GetPosition(), {0, 0, 2});
    ExpectNear(straight->GetTransform().GetPosition(), {2, 0, 2});
    ExpectNear(slanted->GetTransform().GetPosition(), {2 * std::sqrt(0.5f), 1, 3});
}

TEST_F(EffectsTest, FirstFrameRollsUnlessPointingStraightDown) {
    ProjectileMoveScript* level = Projectile();
    ProjectileMoveScript* down = Projectile();
    // A pitch of 270 is the exception: this rotation stays as it was, while the level projectile
    // gains a roll of 90 about z.
    down->GetTransform().localRotation = Quaternion::Euler(270, 0, 0);
    Frames(1);
    ExpectNear(EffectMath::EulerAngles(level->GetTransform().localRotation), {0, 90, 90});
    ExpectNear(EffectMath::EulerAngles(down->GetTransform().localRotation), {270, 0, 0});
}

TEST_F(EffectsTest, MuzzleFlashAtLaunch) {
    ProjectileMoveScript* onSelf = Projectile({1, 2, 3});
    // The clone lives as long as its particle system. At 0.4 s the 0.25 s flash is gone and the
    // 0.45 s one is still there; at 0.6 s both are gone.
    onSelf->muzzlePrefab = Effect("Muzzle", 0.25f);
    ProjectileMoveScript* onChild = Projectile({1, 2, 3});
    onChild->muzzlePrefab = Effect("ChildMuzzle", 0.45f, true);
    ProjectileMoveScript* noParticles = Projectile();
    // Without a particle system there is no duration to time the removal by, so this clone stays
    // and no exception is logged.
    noParticles->muzzlePrefab = GameObject::Create("Bare");
    Frames(1);
    // Refs are needed because the clones are destroyed during the frames below.
    Ref<GameObject> muzzle = Clone("Muzzle");
    Ref<GameObject> childMuzzle = Clone("ChildMuzzle");
    Ref<GameObject> bare = Clone("Bare");
    ASSERT_TRUE(muzzle && childMuzzle && bare);
    ExpectNear(muzzle->GetTransform().GetPosition(), {1, 2, 3});
    ExpectNear(EffectMath::Forward(muzzle->GetTransform().GetRotation()), {1, 0, 0});
    Frames(3); // 0.4 s
    EXPECT_FALSE(muzzle);
    EXPECT_TRUE(childMuzzle);
    Frames(2);
    EXPECT_FALSE(childMuzzle);
    EXPECT_TRUE(bare);
    EXPECT_EQ(log.Count(engine::LogType::Exception), 0);
}

TEST_F(EffectsTest, MuzzleFollowsTheSpread) {
    ProjectileMoveScript* p = Projectile();
    p->accuracy = 0; // spread factor 1
    p->muzzlePrefab = Effect("Muzzle", 1);
    Frames(1);
    // The offset is added to the unit forward vector before normalizing. An offset of (0, 0.5, 0),
    // for example, would give about (0.894, 0.447, 0).
    Vector3 expected = EffectMath::Normalized(Vector3{1, 0, 0} + p->Offset());
    ExpectNear(EffectMath::Forward(Clone("Muzzle")->GetTransform().GetRotation()), expected);
}

// Contacts are raised between frames and handled at once, so each outcome can be checked without
// running a frame. A contact is given as its point, then its normal.
TEST_F(EffectsTest, BouncesOffBulletsThenHitsOnce) {
    ProjectileMoveScript* p = Projectile({0, 0, 2});
    p->speed = 10;
    p->hitPrefab = Effect("Impact", 0.5f);
    Ref<GameObject> bullet(&p->GetGameObject());
    Frames(1);

    // A "bullet": reflected about the normal, bounce sound only.
    engine::EffectContactSource::BeginContact(*bullet, *Wall("bullet"), {{{1, 0, 2}, {-1, 0, 0}}});
    ExpectNear(Forward(*p), {-1, 0, 0});
    // Yaw turns from 90 to 270, and the roll of 90 from the first frame survives the bounce.
    ExpectNear(EffectMath::EulerAngles(p->GetTransform().localRotation), {0, 270, 90});
    EXPECT_EQ(Played(), std::vector<std::string>{"coll"});
    EXPECT_FALSE(p->Collided());
    EXPECT_EQ(p->speed, 10);

    // A slanted wall: the reflection stays in the x-y plane.
    engine::EffectContactSource::BeginContact(*bullet, *Wall("bullet"),
                                              {{{0, 0, 2}, EffectMath::Normalized({1, 1, 0})}});
    // (-1, 0, 0) against the normal (0.707, 0.707, 0) has a dot product of -0.707, so (1, 1, 0) is
    // added and the flight turns to (0, 1, 0).
    ExpectNear(Forward(*p), {0, 1, 0});

    // Anything else: the hit, once.
    engine::EffectContactSource::BeginContact(*bullet, *Wall(), {{{0, 3, 2}, {0, -1, 0}}});
    EXPECT_TRUE(p->Collided());
    EXPECT_EQ(p->speed, 0);
    // The body becomes kinematic, so physics forces no longer move the stopped projectile.
    EXPECT_TRUE(bullet->GetComponent<engine::Rigidbody>()->isKinematic);
    EXPECT_EQ(Played(), (std::vector<std::string>{"coll", "coll", "hit"}));
    Ref<GameObject> impact = Clone("Impact");
    ASSERT_TRUE(impact);
    ExpectNear(impact->GetTransform().GetPosition(), {0, 3, 2});
    // The impact effect sits at the contact point with its up axis along the surface normal.
    ExpectNear(EffectMath::Up(impact->GetTransform().GetRotation()), {0, -1, 0});

    // A second contact before the removal only bounces.
    engine::EffectContactSource::BeginContact(*bullet, *Wall(), {{{0, 3, 2}, {0, -1, 0}}});
    // A direct call is also ignored once the projectile has collided, so the contact above adds
    // one "coll" and this adds nothing.
    p->HitEffect({{0, 0, 0}, {0, 1, 0}});
    EXPECT_EQ(Played(), (std::vector<std::string>{"coll", "coll", "hit", "coll"}));

    Frames(1);
    EXPECT_FALSE(bullet); // removed on the next frame
    EXPECT_TRUE(impact);
    // The impact lasts 0.5 s: still there after one frame, gone after six.
    Frames(5);
    EXPECT_FALSE(impact);
}

TEST_F(EffectsTest, ReboundOnlyBounces) {
    ProjectileMoveScript* p = Projectile();
    // These walls have the default tag, so without `rebound` the first contact would already be
    // the hit.
    p->rebound = true;
    Frames(1);
    for (int i = 0; i < 3; ++i)
        engine::EffectContactSource::BeginContact(p->GetGameObject(), *Wall(), {{{0, 0, 0}, {-1, 0, 0}}});
    EXPECT_FALSE(p->Collided());
    EXPECT_EQ(Played(), (std::vector<std::string>{"coll", "coll", "coll"}));
}

TEST_F(EffectsTest, SoundsFollowTheGlobalSwitches) {
    ProjectileMoveScript* p = Projectile();
    // Different components show which one each sound uses: launch takes x, 0.5 * 0.5 = 0.25, and
    // collision takes y, 0.6 * 0.5 = 0.3, after the global scale.
    p->sfxAudioScale = {0.5f, 0.6f, 0.7f};
    AppManager::SetAudioScale(0.5f);
    Frames(1);
    p->PlayLaunchAudio();
    p->PlayCollisionAudio();
    ASSERT_EQ(HubOneShots().size(), 2u);
    EXPECT_FLOAT_EQ(HubOneShots()[0].volumeScale, 0.25f);
    EXPECT_FLOAT_EQ(HubOneShots()[1].volumeScale, 0.3f);

    // The switch mutes sounds but leaves the collision logic running: the second contact still
    // counts as the hit, and the number of sounds stays at 2.
    AppManager::SetPveAudioEffect(false);
    p->PlayLaunchAudio();
    engine::EffectContactSource::BeginContact(p->GetGameObject(), *Wall("bullet"), {{{0, 0, 0}, {-1, 0, 0}}});
    engine::EffectContactSource::BeginContact(p->GetGameObject(), *Wall(), {{{0, 0, 0}, {-1, 0, 0}}});
    EXPECT_TRUE(p->Collided());
    EXPECT_EQ(HubOneShots().size(), 2u);

    // Missing clips are silent.
    AppManager::SetPveAudioEffect(true);
    // Sound is back on by now, so the silence below comes from the null clips alone.
    p->shotSFX = nullptr;
    p->collSFX = nullptr;
    p->PlayLaunchAudio();
    p->PlayCollisionAudio();
    EXPECT_EQ(HubOneShots().size(), 2u);
    EXPECT_EQ(log.Count(engine::LogType::Error), 0);
}

TEST_F(EffectsTest, TrailsOutliveTheProjectile) {
    ProjectileMoveScript* p = Projectile();
    GameObject* fading = GameObject::Create("Trail");
    fading->SetParent(&p->GetGameObject());
    auto* ps = fading->AddComponent<engine::ParticleSystem>();
    ps->duration = 0.5f;
    // A fading trail lives for its duration plus its longest particle lifetime, 0.5 + 0.5 = 1 s
    // from the hit. It is there at 0.9 s and gone at 1.1 s.
    ps->startLifetimeMax = 0.5f;
    GameObject* plain = GameObject::Create("PlainTrail");
    plain->SetParent(&p->GetGameObject());
    GameObject* gone = GameObject::Create("GoneTrail");
    p->trails = {fading, plain, gone};
    Ref<GameObject> fadingRef(fading), plainRef(plain);
    Frames(1);
    // Leaves a dead entry in `trails`, which the hit has to pass over. The frame that follows lets
    // the destruction finish first.
    engine::Object::Destroy(gone);
    Frames(1);

    p->HitEffect({{0, 0, 0}, {0, 1, 0}});
    EXPECT_TRUE(p->trails.empty());
    // The trails must be detached, or they would be destroyed together with their parent on the
    // next frame.
    EXPECT_EQ(fading->GetParent(), nullptr);
    EXPECT_EQ(plain->GetParent(), nullptr);
    EXPECT_FALSE(ps->isPlaying());
    Frames(9); // 0.9 s
    EXPECT_TRUE(fadingRef);
    Frames(2);
    EXPECT_FALSE(fadingRef);
    // With no particle system there is nothing to time, so the plain trail is detached but not
    // removed.
    EXPECT_TRUE(plainRef);
}

TEST_F(EffectsTest, AClonedTemplateKeepsItsValuesAndItsOwnTrails) {
    ProjectileMoveScript* tmpl = Projectile();
    tmpl->speed = 7;
    tmpl->rebound = true;
    tmpl->sfxAudioScale = {0.1f, 0.2f, 0.3f};
    GameObject* trail = GameObject::Create("Trail");
    trail->SetParent(&tmpl->GetGameObject());
    tmpl->trails = {trail};
    // An inactive template does not start or fly itself; it just supplies values to copy.
    tmpl->GetGameObject().SetActive(false);

    GameObject* clone = engine::Instantiate(tmpl->GetGameObject());
    auto* p = clone->GetComponent<ProjectileMoveScript>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->speed, 7);
    EXPECT_TRUE(p->rebound);
    EXPECT_EQ(p->sfxAudioScale, (Vector3{0.1f, 0.2f, 0.3f}));
    // The clip lies outside the cloned hierarchy, so template and clone share it.
    EXPECT_EQ(p->hitSFX.Get(), &hit);
    ASSERT_EQ(p->trails.size(), 1u);
    // A reference into the cloned hierarchy is redirected to the matching copy. Otherwise a hit on
    // the clone would detach the template's trail.
    EXPECT_EQ(p->trails[0].Get(), clone->GetChildren().at(0));
}

TEST_F(EffectsTest, DestroyParticleShrinksTheFirstChildThenWaits) {
    ProjectileMoveScript* p = Projectile();
    GameObject* body = GameObject::Create("Body");
    body->SetParent(&p->GetGameObject());
    // At 0.1 per step the scale goes 0.25, 0.15, 0.05, -0.05, so the third step ends the
    // shrinking. The child of the body shrinks in step, from 1 to 0.7.
    body->GetTransform().localScale = {0.25f, 0.25f, 0.25f};
    GameObject* glow = GameObject::Create("Glow");
    glow->SetParent(body);
    Ref<GameObject> self(&p->GetGameObject());
    Frames(1);
    p->StartRoutine(p->DestroyParticle(0.5f));
    Frames(3); // three steps of 0.1
    EXPECT_LE(body->GetTransform().localScale.x, 0);
    ExpectNear(glow->GetTransform().localScale, {0.7f, 0.7f, 0.7f});
    Frames(4);
    // The 0.5 s wait begins after the shrinking, for about 0.3 + 0.5 = 0.8 s in total: alive at
    // 0.7 s, gone at 0.9 s.
    EXPECT_TRUE(self);
    Frames(2);
    EXPECT_FALSE(self);
}

TEST_F(EffectsTest, ShakeRampsUpDecaysAndRests) {
    GameObject* g = GameObject::Create("Camera");
    g->GetTransform().localPosition = {1, 2, 3};
    auto* shake = g->AddComponent<ObjectShake>();
    const Vector3 rest{1, 2, 3};
    // A power of two adds up without rounding, so the counter meets the 0.25 s limit exactly.
    const float dt = 0.125f;
    float maxOffset = 0;
    // Takes the largest deviation on one axis rather than the distance, because the shake strength
    // is set per axis.
    auto offset = [&] {
        Vector3 d = g->GetTransform().localPosition - rest;
        return std::max({std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)});
    };
    // Two frames ramp up to the limit, the third stays there as the shake turns to decay, and two
    // more bring it back to zero.
    const float expectedTime[] = {0.125f, 0.25f, 0.25f, 0.125f, 0.0f};
    for (float t : expectedTime) {
        Frames(1, dt);
        EXPECT_FLOAT_EQ(shake->TimeCount(), t);
        // The time count scales the strength: at 0.25 with the default degree of 0.1, an axis may
        // move by at most 0.025.
        EXPECT_LE(offset(), t * 0.1f + 1e-6f);
        maxOffset = std::max(maxOffset, offset());
    }
    // The bounds above would also pass for an object that did not move, so some movement is
    // required.
    EXPECT_GT(maxOffset, 0);
    EXPECT_FALSE(shake->isEnable);
    Frames(3, dt);
    EXPECT_EQ(g->GetTransform().localPosition, rest);

    // Idle pins the object to its rest position.
    g->GetTransform().localPosition = {9, 9, 9};
    Frames(1, dt);
    // An idle shake still writes the rest position, so moving the object from outside is undone on
    // the next frame.
    EXPECT_EQ(g->GetTransform().localPosition, rest);
    EXPECT_EQ(shake->OriginPosition(), rest);
}

TEST_F(EffectsTest, AddShakeDuringTheDecayRestartsFromZero) {
    auto* shake = GameObject::Create("Camera")->AddComponent<ObjectShake>();
    Frames(4, 0.125f); // peak, then decaying at 0.125
    ASSERT_FALSE(shake->isEnable);
    shake->AddShake();
    EXPECT_TRUE(shake->isEnable);
    EXPECT_EQ(shake->TimeCount(), 0);
    // 0.125 is also a value of the decay, so it takes isEnable as well to show that the count is
    // rising again from zero.
    Frames(1, 0.125f);
    EXPECT_FLOAT_EQ(shake->TimeCount(), 0.125f);
    EXPECT_TRUE(shake->isEnable);
}

TEST_F(EffectsTest, ShakeAlongOneAxis) {
    GameObject* g = GameObject::Create("Camera");
    auto* shake = g->AddComponent<ObjectShake>();
    // A zero component leaves its axis exactly at rest, hence the exact comparisons on x and y.
    shake->shakedegree = {0, 0, 1};
    bool moved = false;
    for (int i = 0; i < 5; ++i) {
        Frames(1, 0.125f);
        Vector3 p = g->GetTransform().localPosition;
        EXPECT_EQ(p.x, 0);
        EXPECT_EQ(p.y, 0);
        // Collected over the frames, because the fifth ends the decay with the object back at
        // rest.
        moved |= p.z != 0;
    }
    EXPECT_TRUE(moved);
}

} // namespace
