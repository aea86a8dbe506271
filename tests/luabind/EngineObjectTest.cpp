// Engine objects in Lua: identity, death, the engine base types, and value structures.
#include <gtest/gtest.h>

#include <string>

#include "engine/Component.h"
#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "luabind/LuaEnvironment.h"

using luabind::LuaEnvironment;
using luabind::LuaError;

namespace test_engine_objects {

// A component type defined by the test. ENGINE_OBJECT ties it to its engine name and base class,
// and that name is what scripts pass to GetComponent.
class Mover : public engine::Component {
    ENGINE_OBJECT(Mover, "Tests.Mover", engine::Component)
public:
    float speed = 1.5f;
    engine::Ref<engine::GameObject> target;
    // The counter behind Step is not registered with Lua, so the test reads it from C++ to prove
    // that the call reached the real component.
    int Step(int n) { return steps += n; }
    int steps = 0;
};

// Registered with the engine but not with Lua: it is seen as its nearest registered base.
class Hidden : public engine::Component {
    ENGINE_OBJECT(Hidden, "Tests.Hidden", engine::Component)
};

LUABIND_REGISTER(TestEngineObjects) {
    // No constructor is registered; instances come from AddComponent. No base is named either, yet
    // the test below reads the inherited gameObject through a Mover.
    luabind::Class<Mover>("Tests.Mover")
        .Field("speed", &Mover::speed)
        .Field("target", &Mover::target)
        .Method("Step", &Mover::Step);
}

} // namespace test_engine_objects

namespace {

using namespace test_engine_objects;

// Gives the bare message of a LuaError, or a placeholder that matches none of the expected texts
// when the chunk succeeds.
std::string ErrorOf(LuaEnvironment& env, const std::string& chunk) {
    try {
        env.DoString(chunk);
    } catch (const LuaError& e) {
        return e.Message();
    }
    return "(no error)";
}

// Each test gets a fresh engine and Lua environment. Members are destroyed in reverse order, so
// env goes first and eng still exists while the environment shuts down; keep eng declared before
// env.
class LuaEngineObjects : public ::testing::Test {
protected:
    engine::Engine eng;
    LuaEnvironment env;
};

TEST_F(LuaEngineObjects, OneUserdataPerObject) {
    engine::GameObject* go = engine::GameObject::Create("Hero");
    // The same object is pushed once as a raw pointer and once as a Ref. Both must arrive as one
    // userdata, or rawequal and the table lookup through b would fail.
    env.Globals().Set("a", go);
    env.Globals().Set("b", engine::Ref<engine::GameObject>(go));
    auto r = env.DoString(R"(
        local t = { [a] = 'hero' }
        return a == b, rawequal(a, b), t[b], a.transform == a:GetComponent(Engine.Transform), a.name
    )");
    EXPECT_TRUE(r[0].AsBool());
    EXPECT_TRUE(r[1].AsBool());
    EXPECT_EQ(r[2].AsString(), "hero");
    EXPECT_TRUE(r[3].AsBool());
    EXPECT_EQ(r[4].AsString(), "Hero");
    EXPECT_EQ(env.Globals().Get<engine::GameObject*>("a"), go);
}

TEST_F(LuaEngineObjects, DeadObjectsRaiseOnMemberAccess) {
    engine::GameObject* go = engine::GameObject::Create("Doomed");
    env.Globals().Set("go", go);
    // The transform is fetched while its GameObject is alive, so that a handle exists to test once
    // both are gone.
    env.DoString("tr = go.transform");
    engine::Object::Destroy(go);
    // Running a frame after Destroy lets the destruction take effect before the checks, whether or
    // not it happens at once.
    eng.RunFrame(0.016f);
    const std::string dead = "has been destroyed but you are still trying to access it";
    EXPECT_NE(ErrorOf(env, "return go.name").find("'Engine.GameObject' " + dead), std::string::npos);
    EXPECT_NE(ErrorOf(env, "go:SetActive(false)").find(dead), std::string::npos);
    EXPECT_NE(ErrorOf(env, "go.name = 'x'").find(dead), std::string::npos);
    // On a live object an unknown member reads as nil, so this shows that a dead object raises
    // even for names it does not have.
    EXPECT_NE(ErrorOf(env, "return go.unknownMember").find(dead), std::string::npos);
    EXPECT_NE(ErrorOf(env, "return tr.position").find("'Engine.Transform' " + dead), std::string::npos);
    EXPECT_NE(ErrorOf(env, "Engine.Object.Instantiate(go)").find(dead), std::string::npos);
    // Some operations still work on a dead object: it can serve as a table key, equals itself,
    // prints as "null" and can be tested with IsNull.
    auto r = env.DoString(
        "local t = { [go] = 1 }; return Engine.Object.IsNull(go), tostring(go), t[go], go == go");
    EXPECT_TRUE(r[0].AsBool());
    EXPECT_EQ(r[1].AsString(), "null");
    EXPECT_EQ(r[2].AsInteger(), 1);
    EXPECT_TRUE(r[3].AsBool());
    // Destroying an object that is already dead, or nil, is accepted without an error.
    EXPECT_NO_THROW(env.DoString("Engine.Object.Destroy(go); Engine.Object.Destroy(nil)"));
    // On the C++ side the failure is an exception of its own type, not a null pointer.
    EXPECT_THROW(env.Globals().Get<engine::GameObject*>("go"), engine::DeadObjectError);
}

TEST_F(LuaEngineObjects, TypesAreChecked) {
    engine::GameObject* go = engine::GameObject::Create("Typed");
    env.Globals().Set("go", go);
    EXPECT_NE(ErrorOf(env, "Engine.Object.Instantiate(go.transform)")
                  .find("Engine.GameObject expected, got Engine.Transform"),
              std::string::npos);
    EXPECT_NE(
        ErrorOf(env, "go.transform:SetParent(go)").find("Engine.Transform expected, got Engine.GameObject"),
        std::string::npos);
    // Reading a member of another class is not an error on a live object; it gives nil.
    EXPECT_TRUE(env.DoString("return go.transform.SetActive")[0].IsNil())
        << "GameObject members are not Transform members";
}

TEST_F(LuaEngineObjects, ComponentsOfRegisteredAndUnregisteredTypes) {
    engine::GameObject* go = engine::GameObject::Create("Host");
    // Hidden is added from C++ and then fetched by its engine name, which works although Lua has
    // no class for it.
    go->AddComponent<Hidden>();
    env.Globals().Set("go", go);
    // AddComponent takes a class table here and GetComponent a name, and both lead to the same
    // userdata. The hidden component carries the metatable of Engine.Component, so the inherited
    // gameObject is still available.
    auto r = env.DoString(R"(
        local m = go:AddComponent(Tests.Mover)
        m.speed = 4
        m.target = go
        m:Step(2)
        local same = go:GetComponent('Tests.Mover')
        local hidden = go:GetComponent('Tests.Hidden')
        return same == m, m.speed, m.target == go, hidden.gameObject == go, getmetatable(hidden).__name, m.gameObject.name
    )");
    EXPECT_TRUE(r[0].AsBool());
    EXPECT_DOUBLE_EQ(r[1].AsNumber(), 4.0);
    EXPECT_TRUE(r[2].AsBool());
    EXPECT_TRUE(r[3].AsBool());
    EXPECT_EQ(r[4].AsString(), "Engine.Component");
    EXPECT_EQ(r[5].AsString(), "Host");
    Mover* mover = go->GetComponent<Mover>();
    ASSERT_NE(mover, nullptr);
    EXPECT_EQ(mover->steps, 2);
    EXPECT_EQ(mover->target.Get(), go);
    // Vector3 is a class in Lua but not an engine type, so it gets a different error from a name
    // that is unknown altogether.
    EXPECT_NE(ErrorOf(env, "go:AddComponent(Engine.Vector3)").find("not an engine type"), std::string::npos);
    EXPECT_NE(ErrorOf(env, "go:AddComponent('No.Such.Type')").find("no engine type named"),
              std::string::npos);
}

TEST_F(LuaEngineObjects, GameObjectsAndTransformsFromLua) {
    // The child is attached while both are at their starting positions, so moving the parent to
    // (1, 2, 3) carries the child along and its y reads 2. GetChild counts from 0, unlike Lua
    // lists, and Find still returns the child after it was deactivated.
    auto r = env.DoString(R"(
        local parent = Engine.GameObject.Create('Parent')
        local child = Engine.GameObject.Create()
        child.transform:SetParent(parent.transform)
        parent.transform.position = Engine.Vector3(1, 2, 3)
        child:SetActive(false)
        return parent.transform.childCount, parent.transform:GetChild(0) == child.transform,
               child.transform.parent == parent.transform, child.transform.position.y, child.activeSelf,
               child.name, parent:Find(child.name) == child
    )");
    EXPECT_EQ(r[0].AsInteger(), 1);
    EXPECT_TRUE(r[1].AsBool());
    EXPECT_TRUE(r[2].AsBool());
    EXPECT_DOUBLE_EQ(r[3].AsNumber(), 2.0);
    EXPECT_FALSE(r[4].AsBool());
    EXPECT_EQ(r[5].AsString(), engine::GameObject::kDefaultName);
    EXPECT_TRUE(r[6].AsBool());
}

TEST_F(LuaEngineObjects, ValueStructuresAreCopies) {
    engine::GameObject* go = engine::GameObject::Create("Placed");
    go->GetTransform().localPosition = {1, 2, 3};
    env.Globals().Set("go", go);
    // Reading localPosition yields a separate value, so p differs from q after p.x becomes 100
    // while the transform still equals q. Color.New with three arguments gives an alpha of 1, and
    // a turn of 90 degrees has w = cos(45°), about 0.7071.
    auto r = env.DoString(R"(
        local p = go.transform.localPosition
        p.x = 100                                  -- changes the copy only
        go.transform.localPosition.y = 200         -- so does this
        local q = Engine.Vector3(1, 2, 3)
        local c = Engine.Color.New(1, 0, 0)
        return go.transform.localPosition.x, go.transform.localPosition.y, p.x, p == q, go.transform.localPosition == q,
               c.a, tostring(q), Engine.Quaternion.Euler(0, 90, 0).w
    )");
    EXPECT_DOUBLE_EQ(r[0].AsNumber(), 1.0);
    EXPECT_DOUBLE_EQ(r[1].AsNumber(), 2.0);
    EXPECT_DOUBLE_EQ(r[2].AsNumber(), 100.0);
    EXPECT_FALSE(r[3].AsBool());
    EXPECT_TRUE(r[4].AsBool());
    EXPECT_DOUBLE_EQ(r[5].AsNumber(), 1.0);
    EXPECT_EQ(r[6].AsString(), "(1.00, 2.00, 3.00)");
    EXPECT_NEAR(r[7].AsNumber(), 0.7071, 1e-3);

    // Assigning a whole structure does reach the transform, in contrast to changing one field of a
    // copy.
    env.DoString("go.transform.localScale = Engine.Vector3(2, 2, 2)");
    EXPECT_EQ(go->GetTransform().localScale, (engine::Vector3{2, 2, 2}));
    // The second argument is the half size, so (1, 2, 3) gives a Size of (2, 4, 6).
    engine::Bounds b =
        env.DoString("return Engine.Bounds(Engine.Vector3(0, 0, 0), Engine.Vector3(1, 2, 3))")[0]
            .As<engine::Bounds>();
    EXPECT_EQ(b.Size(), (engine::Vector3{2, 4, 6}));
    // A plain table is not turned into a Vector3, even with three numbers in it.
    EXPECT_NE(ErrorOf(env, "go.transform.localScale = {1, 2, 3}").find("Engine.Vector3 expected, got table"),
              std::string::npos);
}

TEST_F(LuaEngineObjects, TimeAndLog) {
    eng.RunFrame(0.25f);
    // The frame count is compared with the engine's own value instead of a fixed number, so the
    // check does not depend on how many frames ran before.
    auto r = env.DoString("return Engine.Time.deltaTime, Engine.Time.frameCount");
    EXPECT_FLOAT_EQ(static_cast<float>(r[0].AsNumber()), 0.25f);
    EXPECT_EQ(r[1].AsInteger(), engine::Time::frameCount());
    env.DoString("Engine.Time.timeScale = 0.5");
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.5f);
    // The scale is reached through a static function rather than the fixture's engine, so it is
    // set back to 1 for whatever runs next.
    engine::Time::setTimeScale(1.0f);

    // The capture must exist before the chunk runs in order to see its messages. The number and
    // nil show that values other than strings are logged as text.
    engine::LogCapture log;
    env.DoString(
        "Engine.Debug.Log('hello from lua'); Engine.Debug.LogWarning(42); Engine.Debug.LogError(nil)");
    EXPECT_TRUE(log.Contains(engine::LogType::Log, "hello from lua"));
    EXPECT_TRUE(log.Contains(engine::LogType::Warning, "42"));
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "nil"));
}

} // namespace
