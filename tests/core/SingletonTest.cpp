/*
 * Tests the lookup, creation and disposal of engine components that exist once, plus a simple
 * variant for plain types. Instance() returns an active component that is already in a scene, or
 * creates one on an object of its own, which it names and keeps in the persistent scene.
 * DoDispose() runs the component's Dispose and deactivates its object, which is freed when the
 * next frame runs. The small classes record what happens in static fields, so a test sets these
 * before it relies on them.
 */
#include "core/Singleton.h"

#include <gtest/gtest.h>

#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/Scene.h"

namespace {

class Service : public Tolvik::Singleton<Service> {
    ENGINE_OBJECT(Service, "Tolvik.Tests.Service", engine::Component)
public:
    static inline int disposed = 0;
    // Awake runs while Instance() is still creating the object. Holding the result lets the test
    // see that the nested call found the half-made component and did not start a second one.
    static inline Service* seenDuringAwake = nullptr;
    void Awake() override { seenDuringAwake = Instance(); } // re-entry during creation
    void Dispose() { ++disposed; }
};

class GlobalService : public Tolvik::Singleton<GlobalService> {
    ENGINE_OBJECT(GlobalService, "GlobalService", engine::Component)
public:
    void Dispose() {}
};

// The base class names its provider as a template argument and the provider's base names
// BaseManager, so both are declared before either is defined.
class BaseManager;
class BaseManagerType;

class BaseManager : public Tolvik::Singleton<BaseManager, BaseManagerType> {
    ENGINE_OBJECT(BaseManager, "Tolvik.Tests.BaseManager", engine::Component)
public:
    virtual void Dispose() = 0;
};

class ConcreteManager : public BaseManager {
    ENGINE_OBJECT(ConcreteManager, "Tolvik.Tests.ConcreteManager", BaseManager)
public:
    void Dispose() override {}
};

class BaseManagerType : public Tolvik::ISingletonType<BaseManager> {
public:
    // BaseManager has a pure virtual Dispose and can't be constructed itself, so the provider
    // names the subclass to create.
    const engine::TypeInfo& Type() override { return ConcreteManager::StaticType(); }
};

class Unrelated : public engine::Component {
    ENGINE_OBJECT(Unrelated, "Tolvik.Tests.Unrelated", engine::Component)
};

class BadType : public Tolvik::ISingletonType<GlobalService> {
public:
    const engine::TypeInfo& Type() override { return Unrelated::StaticType(); }
};

// Reaches a separate instantiation of the singleton template, in which the wanted type is
// GlobalService but the provider names a component that does not derive from it.
class Misnamed : public Tolvik::Singleton<GlobalService, BadType> {};

// Calls DoDispose again from its own disable callback or its Dispose, as chosen.
class SelfDisposing : public Tolvik::Singleton<SelfDisposing> {
    ENGINE_OBJECT(SelfDisposing, "Tolvik.Tests.SelfDisposing", engine::Component)
public:
    static inline int disposed = 0;
    static inline bool fromDisable = false, fromDispose = false;
    void OnDisable() override {
        if (fromDisable) DoDispose();
    }
    void Dispose() {
        // Counted before the nested call, so a second run of Dispose would show as 2 or more.
        ++disposed;
        if (fromDispose) DoDispose();
    }
};

// Two services that bring each other back from their destroy callbacks.
class PingService;
class PongService;
class PingService : public Tolvik::Singleton<PingService> {
    ENGINE_OBJECT(PingService, "Tolvik.Tests.PingService", engine::Component)
public:
    void OnDestroy() override;
    void Dispose() {}
};
class PongService : public Tolvik::Singleton<PongService> {
    ENGINE_OBJECT(PongService, "Tolvik.Tests.PongService", engine::Component)
public:
    void OnDestroy() override { PingService::Instance(); }
    void Dispose() {}
};
void PingService::OnDestroy() { PongService::Instance(); }

struct Plain {
    static inline int made = 0;
    Plain() { ++made; }
};

class SingletonTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the log capture ends before the engine does.
    engine::Engine engine;
    engine::LogCapture log;
    void SetUp() override {
        // Static fields outlive the engine of a test, so what an earlier test left is wiped here.
        Service::disposed = 0;
        Service::seenDuringAwake = nullptr;
    }
    int CountOf(const engine::TypeInfo& type) {
        return static_cast<int>(engine::Scenes().FindObjectsOfType(type).size());
    }
};

TEST_F(SingletonTest, CreatesOnePersistentNamedObjectAndReentryFindsIt) {
    Service* first = Service::Instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Service::seenDuringAwake, first);
    EXPECT_EQ(CountOf(Service::StaticType()), 1);
    EXPECT_EQ(first->GetGameObject().GetName(), "Tolvik.Tests.Service (Singleton)");
    EXPECT_EQ(first->GetGameObject().GetScene(), &engine::Scenes().PersistentScene());
    EXPECT_EQ(Service::Instance(), first);
    EXPECT_EQ(CountOf(Service::StaticType()), 1);
}

TEST_F(SingletonTest, GlobalTypeUsesBareName) {
    EXPECT_EQ(GlobalService::Instance()->GetGameObject().GetName(), "GlobalService (Singleton)");
}

// The component sits on an object made by the caller, so Instance() hands it back and leaves the
// object's name and scene alone.
TEST_F(SingletonTest, FindsPlacedComponentWithoutRenamingOrPersisting) {
    auto* placed = engine::GameObject::Create("Placed");
    auto* service = placed->AddComponent<Service>();
    EXPECT_EQ(Service::Instance(), service);
    EXPECT_EQ(placed->GetName(), "Placed");
    EXPECT_NE(placed->GetScene(), &engine::Scenes().PersistentScene());
}

TEST_F(SingletonTest, IgnoresComponentsOnInactiveObjects) {
    auto* hidden = engine::GameObject::Create("Hidden");
    hidden->SetActive(false);
    hidden->AddComponent<Service>();
    Service* s = Service::Instance();
    EXPECT_NE(&s->GetGameObject(), hidden);
}

TEST_F(SingletonTest, DisposeThenInstanceInSameFrameMakesANewOne) {
    Service* old = Service::Instance();
    // The reference turns null once the object is freed, which allows a check after RunFrame that
    // a raw pointer would not.
    engine::Ref<engine::GameObject> oldObject(&old->GetGameObject());
    Service::DoDispose();
    EXPECT_EQ(Service::disposed, 1);
    EXPECT_FALSE(oldObject->ActiveSelf());
    // Until a frame runs, the old object still exists and is merely inactive; Instance() must not
    // pick it up again.
    Service* fresh = Service::Instance();
    EXPECT_NE(fresh, old);
    EXPECT_NE(&fresh->GetGameObject(), oldObject.Get());
    EXPECT_EQ(log.Count(engine::LogType::Log, "'Tolvik.Tests.Service (Singleton) Dispose!"), 1);
    engine.RunFrame(0.016f);
    EXPECT_EQ(oldObject, nullptr);
    EXPECT_EQ(Service::Instance(), fresh);
}

TEST_F(SingletonTest, DisposeTwiceLogsOnce) {
    Service::Instance();
    Service::DoDispose();
    Service::DoDispose();
    EXPECT_EQ(Service::disposed, 1);
    EXPECT_EQ(log.Count(engine::LogType::Log, "Dispose!"), 1);
}

TEST_F(SingletonTest, DisposeReachedAgainFromTheServiceItselfLogsOnce) {
    for (bool fromDisable : {true, false}) {
        SCOPED_TRACE(fromDisable ? "from its disable callback" : "from its Dispose");
        SelfDisposing::disposed = 0;
        SelfDisposing::fromDisable = fromDisable;
        SelfDisposing::fromDispose = !fromDisable;
        // A capture for this pass alone: the fixture's log would still hold the line of the first
        // pass and count 2 in the second.
        engine::LogCapture lines;
        engine::Ref<SelfDisposing> service(SelfDisposing::Instance());
        SelfDisposing::DoDispose();
        EXPECT_EQ(SelfDisposing::disposed, 1);
        EXPECT_EQ(lines.Count(engine::LogType::Log, "'Tolvik.Tests.SelfDisposing (Singleton) Dispose!"), 1);
        engine.RunFrame(0.016f);
        EXPECT_EQ(service, nullptr);
    }
    SelfDisposing::fromDisable = SelfDisposing::fromDispose = false;
}

// At the engine's end the two keep bringing each other back: after its error line the engine
// frees what is left anyway.
TEST_F(SingletonTest, ServicesThatBringEachOtherBackAreFreedAtTheEnd) {
    engine::Ref<PingService> ping(PingService::Instance());
    PongService::Instance();
    engine.DestroyAll();
    EXPECT_EQ(ping, nullptr);
    EXPECT_EQ(log.Count(engine::LogType::Error, "kept being created"), 1);
    EXPECT_TRUE(engine.Scenes().PersistentScene().GetRootGameObjects().empty());
    EXPECT_TRUE(engine.Scenes().GetActiveScene().GetRootGameObjects().empty());
}

TEST_F(SingletonTest, DestroyedByOtherMeansIsRecreated) {
    Service* old = Service::Instance();
    // Goes past DoDispose, so Dispose does not run and the count stays 0, yet the next Instance()
    // must notice that the old component is gone.
    engine::Object::Destroy(&old->GetGameObject());
    engine.RunFrame(0.016f);
    Service* fresh = Service::Instance();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(CountOf(Service::StaticType()), 1);
    EXPECT_EQ(Service::disposed, 0);
}

TEST_F(SingletonTest, ProviderCanPickASubclass) {
    BaseManager* m = BaseManager::Instance();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->GetType().IsA(ConcreteManager::StaticType()));
    EXPECT_EQ(m->GetGameObject().GetName(), "Tolvik.Tests.ConcreteManager (Singleton)");
}

TEST_F(SingletonTest, ProviderNamingUnrelatedTypeFailsEveryTime) {
    // The second round shows that a failed creation leaves nothing behind that would make a later
    // call succeed or fail in another way.
    for (int i = 0; i < 2; ++i) {
        try {
            Misnamed::Instance();
            FAIL() << "expected an exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Fail Create Sinleton!");
        }
    }
    EXPECT_EQ(CountOf(Unrelated::StaticType()), 0);
}

TEST(SingletonSimpleTest, CreatesOnceAndKeeps) {
    int before = Plain::made;
    // Works without an engine, as Plain is not a component.
    Plain* a = SingletonSimple<Plain>::Instance();
    EXPECT_EQ(SingletonSimple<Plain>::Instance(), a);
    EXPECT_EQ(Plain::made, before + 1);
}

} // namespace
