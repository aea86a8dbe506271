// The effect components as Lua sees them.
#include <gtest/gtest.h>

#include "AppFixture.h"
#include "app/ObjectShake.h"
#include "app/ProjectileMoveScript.h"
#include "engine/EffectPhysics.h"
#include "tests/lua/LuaFixture.h"

namespace {

using namespace apptest;

class EffectsLuaTest : public luatest::LuaTest {
protected:
    // The base fixture goes first, then the application state is reset before the fixture data is
    // packed. TearDown resets that state again before the base is taken down.
    void SetUp() override {
        LuaTest::SetUp();
        ResetAppState();
        PackFixture();
    }
    void TearDown() override {
        ResetAppState();
        LuaTest::TearDown();
    }
    // The chunk has to return a value, since the first result is read as the verdict.
    bool Check(const std::string& chunk) { return Lua().DoString(chunk).at(0).AsBool(); }
};

// Covers both directions: defaults set in C++ are read by Lua, and values written by Lua are read
// back in C++ after the hit.
TEST_F(EffectsLuaTest, ProjectileFieldsAndHitFromLua) {
    engine::GameObject* g = engine::GameObject::Create("Bullet");
    g->AddComponent<engine::Rigidbody>();
    auto* p = g->AddComponent<ProjectileMoveScript>();
    engine::GameObject* trail = engine::GameObject::Create("Trail");
    engine::AudioClip clip("hit");
    auto globals = Lua().LuaEnv()->Globals();
    globals.Set("bullet", p);
    globals.Set("trail", trail);
    // Lua gets the address of a local, so the clip has to outlive the chunk and the hit that plays
    // it.
    globals.Set("clip", &clip);
    EXPECT_TRUE(Check(R"lua(
        assert(bullet.speed == 0 and bullet.accuracy == 0 and bullet.fireRate == 0 and bullet.rebound == false)
        assert(bullet.sfxAudioScale == Engine.Vector3(0.95, 0.95, 0.95))
        assert(bullet.muzzlePrefab == nil and bullet.hitSFX == nil and #bullet.trails == 0)
        bullet.speed = 12
        bullet.fireRate = 3
        bullet.hitSFX = clip
        bullet.trails = { trail }
        bullet.sfxAudioScale = Engine.Vector3(0.5, 0.5, 0.5)
        bullet:HitEffect(Engine.EffectContact(Engine.Vector3(1, 2, 0), Engine.Vector3(0, 1, 0)))
        return bullet.speed == 0 and #bullet.trails == 0)lua"));
    EXPECT_EQ(p->fireRate, 3);
    EXPECT_TRUE(p->Collided());
    ASSERT_EQ(HubOneShots().size(), 1u);
    // Lua set the three scale components to 0.5, so this volume holds whichever of them the hit
    // uses.
    EXPECT_FLOAT_EQ(HubOneShots()[0].volumeScale, 0.5f);
    // The hit leaves the object alive until the next frame. The Ref turns false once it is
    // destroyed, where the raw pointer would dangle.
    engine::Ref<engine::GameObject> ref(g);
    Frames(1);
    EXPECT_FALSE(ref);
}

TEST_F(EffectsLuaTest, DestroyParticleRunsOnTheProjectile) {
    auto* p = engine::GameObject::Create("Bullet")->AddComponent<ProjectileMoveScript>();
    engine::Ref<engine::GameObject> ref(&p->GetGameObject());
    Lua().LuaEnv()->Globals().Set("bullet", p);
    // From Lua the plain call starts the routine; in C++ it has to be handed to StartRoutine. This
    // bullet has no child to shrink, so just the 0.05 s wait counts: alive after 0.032 s, gone
    // after five frames at 0.08 s.
    Lua().DoString("bullet:DestroyParticle(0.05)");
    Frames(2); // 0.032 s
    EXPECT_TRUE(ref);
    Frames(3);
    EXPECT_FALSE(ref);
}

// No frame runs here, so AddShake must switch isEnable back on at once, within the call.
TEST_F(EffectsLuaTest, ShakeFromLua) {
    auto* shake = engine::GameObject::Create("Camera")->AddComponent<ObjectShake>();
    Lua().LuaEnv()->Globals().Set("shake", shake);
    EXPECT_TRUE(Check(R"lua(
        assert(shake.isEnable == true and shake.addDegreeTime == 0.25)
        assert(shake.shakedegree == Engine.Vector3(0.1, 0.1, 0.1))
        shake.shakedegree = Engine.Vector3(0, 0, 1)
        shake.addDegreeTime = 0.5
        shake.isEnable = false
        shake:AddShake()
        return shake.isEnable)lua"));
    EXPECT_EQ(shake->shakedegree, (engine::Vector3{0, 0, 1}));
    EXPECT_EQ(shake->addDegreeTime, 0.5f);
}

} // namespace
