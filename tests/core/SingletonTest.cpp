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
    static inline Service* seenDuringAwake = nullptr;
    void Awake() override { seenDuringAwake = Instance(); }  // re-entry during creation
    void Dispose() { ++disposed; }
};

class GlobalService : public Tolvik::Singleton<GlobalService> {
    ENGINE_OBJECT(GlobalService, "GlobalService", engine::Component)
public:
    void Dispose() {}
};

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
    const engine::TypeInfo& Type() override { return ConcreteManager::StaticType(); }
};

class Unrelated : public engine::Component {
    ENGINE_OBJECT(Unrelated, "Tolvik.Tests.Unrelated", engine::Component)
};

class BadType : public Tolvik::ISingletonType<GlobalService> {
public:
    const engine::TypeInfo& Type() override { return Unrelated::StaticType(); }
};

class Misnamed : public Tolvik::Singleton<GlobalService, BadType> {};

struct Plain {
    static inline int made = 0;
    Plain() { ++made; }
};

class SingletonTest : public ::testing::Test {
protected:
    engine::Engine engine;
    engine::LogCapture log;
    void SetUp() override {
        Service::disposed = 0;
        Service::seenDuringAwake = nullptr;
    }
    int CountOf(const engine::TypeInfo& type) { return static_cast<int>(engine::Scenes().FindObjectsOfType(type).size()); }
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
    engine::Ref<engine::GameObject> oldObject(&old->GetGameObject());
    Service::DoDispose();
    EXPECT_EQ(Service::disposed, 1);
    EXPECT_FALSE(oldObject->ActiveSelf());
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

TEST_F(SingletonTest, DestroyedByOtherMeansIsRecreated) {
    Service* old = Service::Instance();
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
    Plain* a = SingletonSimple<Plain>::Instance();
    EXPECT_EQ(SingletonSimple<Plain>::Instance(), a);
    EXPECT_EQ(Plain::made, before + 1);
}

}  // namespace
