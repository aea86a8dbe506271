// Objects made while the engine tears objects down (from a disable or destroy callback) get their
// callbacks like every other object: when a scene is replaced, when the engine ends, and when the
// end-of-frame destroys run long.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/Debug.h"
#include "engine/Engine.h"

namespace {

// Callback counts per tag, kept outside the objects so they can be read after the objects are gone.
struct Counts {
    int disabled = 0;
    int destroyed = 0;
};
std::map<std::string, Counts> g_counts;

// Counts its disable and destroy callbacks under its tag and runs its hooks from them.
class Tracked : public engine::Component {
    ENGINE_OBJECT(Tracked, "Tests.Tracked", engine::Component)
public:
    std::string tag;
    std::function<void()> onDisable, onDestroy;
    void OnDisable() override {
        ++g_counts[tag].disabled;
        if (onDisable) onDisable();
    }
    void OnDestroy() override {
        ++g_counts[tag].destroyed;
        if (onDestroy) onDestroy();
    }
};

Tracked* Spawn(const std::string& tag) {
    auto* t = engine::GameObject::Create(tag)->AddComponent<Tracked>();
    t->tag = tag;
    return t;
}

// From its destroy callback, spawns the next object of a chain of `length`, each doing the same.
void SpawnChain(Tracked* t, int index, int length) {
    if (index >= length) return;
    t->onDestroy = [index, length] {
        SpawnChain(Spawn("chain" + std::to_string(index + 1)), index + 1, length);
    };
}

class TeardownTest : public ::testing::Test {
protected:
    TeardownTest() {
        g_counts.clear();
        engine.Scenes().SetBuildList({{"Assets/One.scene", nullptr}, {"Assets/Two.scene", nullptr}});
    }
    // Every tag seen so far had its disable and destroy callbacks exactly once.
    void ExpectEachCalledOnce() {
        for (auto& [tag, c] : g_counts) {
            EXPECT_EQ(c.disabled, 1) << tag;
            EXPECT_EQ(c.destroyed, 1) << tag;
        }
    }
    engine::Engine engine;
    engine::LogCapture log;
};

TEST_F(TeardownTest, ObjectsMadeByTheOldSceneDuringALoadAreDestroyedWithIt) {
    Tracked* old = Spawn("old");
    old->onDisable = [] { Spawn("fromDisable"); };
    SpawnChain(old, 0, 5);
    engine.RunFrame(0.02f);
    engine.Scenes().LoadScene(1);
    engine.RunFrame(0.02f);
    EXPECT_EQ(g_counts.size(), 7u); // old, fromDisable, chain1..chain5
    ExpectEachCalledOnce();
    EXPECT_TRUE(engine.Scenes().GetActiveScene().GetRootGameObjects().empty());
    EXPECT_EQ(log.Count(engine::LogType::Error), 0);
}

TEST_F(TeardownTest, ALoadThatKeepsSpawningStopsWithAnErrorAndDestroysTheRestNextFrame) {
    SpawnChain(Spawn("chain0"), 0, 100);
    engine.Scenes().LoadScene(1);
    engine.RunFrame(0.02f);
    EXPECT_EQ(log.Count(engine::LogType::Error, "kept being created"), 1);
    auto roots = engine.Scenes().GetActiveScene().GetRootGameObjects();
    ASSERT_EQ(roots.size(), 1u); // the last one made, waiting for its destroy
    engine::Ref<engine::GameObject> rest(roots[0]);
    EXPECT_EQ(g_counts[rest->GetName()].destroyed, 0);
    engine.RunFrame(0.02f);
    EXPECT_EQ(rest, nullptr);
    ExpectEachCalledOnce();
}

TEST_F(TeardownTest, ObjectsMadeWhileTheEngineEndsGetTheirCallbacks) {
    Tracked* kept = Spawn("persistent");
    engine::DontDestroyOnLoad(kept);
    kept->onDestroy = [] { Spawn("fromPersistent"); }; // lands in the loaded scene, swept before
    SpawnChain(Spawn("chain0"), 0, 3);
    engine.RunFrame(0.02f);
    engine.DestroyAll();
    EXPECT_EQ(g_counts.size(), 6u);
    ExpectEachCalledOnce();
    EXPECT_TRUE(engine.Scenes().GetActiveScene().GetRootGameObjects().empty());
    EXPECT_TRUE(engine.Scenes().PersistentScene().GetRootGameObjects().empty());
}

// The three ways an object tree is torn down.
enum class Road { Destroy, SceneLoad, EngineEnd };

const char* Name(Road road) {
    switch (road) {
    case Road::Destroy:
        return "Destroy";
    case Road::SceneLoad:
        return "scene load";
    case Road::EngineEnd:
        return "engine end";
    }
    return "?";
}

// A callback of a tree being torn down makes a new object under a part of the tree: one still
// active (its disable callback has not run yet) or one already switched off. Either way the new
// object goes with the tree and gets each callback once.
TEST_F(TeardownTest, ObjectsMadeUnderAnyPartOfATreeBeingTornDownGetTheirCallbacks) {
    struct Case {
        const char* what;
        bool fromDestroy; // the root's destroy callback rather than its disable callback
        bool underGrandchild;
    };
    const Case cases[] = {
        {"disable callback, under the child", false, false},
        {"disable callback, under the grandchild", false, true},
        {"destroy callback, under the child", true, false},
        {"destroy callback, under the grandchild", true, true},
    };
    for (Road road : {Road::Destroy, Road::SceneLoad, Road::EngineEnd}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(Name(road)) + ": " + c.what);
            g_counts.clear();
            Tracked* root = Spawn("root");
            Tracked* child = Spawn("child");
            Tracked* grandchild = Spawn("grandchild");
            child->GetGameObject().SetParent(&root->GetGameObject());
            grandchild->GetGameObject().SetParent(&child->GetGameObject());
            engine::Ref<engine::GameObject> under(&(c.underGrandchild ? grandchild : child)->GetGameObject());
            std::function<void()> make = [under] {
                Tracked* late = Spawn("late");
                late->GetGameObject().SetParent(under.Get());
            };
            (c.fromDestroy ? root->onDestroy : root->onDisable) = make;
            engine.RunFrame(0.02f);
            switch (road) {
            case Road::Destroy:
                engine::Object::Destroy(&root->GetGameObject());
                engine.RunFrame(0.02f);
                break;
            case Road::SceneLoad:
                engine.Scenes().LoadScene(0);
                engine.RunFrame(0.02f);
                break;
            case Road::EngineEnd:
                engine.DestroyAll();
                break;
            }
            EXPECT_EQ(g_counts.size(), 4u);
            ExpectEachCalledOnce();
            EXPECT_TRUE(engine.Scenes().GetActiveScene().GetRootGameObjects().empty());
        }
    }
    EXPECT_EQ(log.Count(engine::LogType::Error), 0);
}

// Each object placed under the dying tree places the next one from its destroy callback: the
// teardown stops after its rounds with an error line and frees the last one with the tree.
TEST_F(TeardownTest, ATreeThatKeepsGettingNewObjectsStopsWithAnError) {
    Tracked* root = Spawn("root");
    engine::Ref<engine::GameObject> top(&root->GetGameObject());
    std::function<void(Tracked*, int)> chain = [&](Tracked* t, int index) {
        t->onDestroy = [&, index] {
            Tracked* next = Spawn("placed" + std::to_string(index));
            next->GetGameObject().SetParent(top.Get());
            chain(next, index + 1);
        };
    };
    chain(root, 0);
    engine.RunFrame(0.02f);
    engine::Object::Destroy(top.Get());
    engine.RunFrame(0.02f);
    EXPECT_EQ(top, nullptr);
    EXPECT_EQ(log.Count(engine::LogType::Error, "kept being placed under 'root'"), 1);
    EXPECT_TRUE(engine.Scenes().GetActiveScene().GetRootGameObjects().empty());
}

TEST_F(TeardownTest, DestroysBeyondTheRoundCapAreLoggedAndRunNextFrame) {
    // Each destroy callback destroys the next object: a chain longer than one frame's rounds.
    std::vector<engine::Ref<Tracked>> chain;
    for (int i = 0; i < 100; ++i)
        chain.emplace_back(Spawn("link" + std::to_string(i)));
    for (int i = 0; i + 1 < 100; ++i) {
        engine::Ref<Tracked> next = chain[i + 1];
        chain[i]->onDestroy = [next] { engine::Object::Destroy(&next->GetGameObject()); };
    }
    engine.RunFrame(0.02f);
    engine::Object::Destroy(&chain[0]->GetGameObject());
    engine.RunFrame(0.02f);
    EXPECT_EQ(log.Count(engine::LogType::Warning, "deferred to the next frame"), 1);
    EXPECT_NE(chain.back(), nullptr);
    for (int i = 0; i < 3 && chain.back() != nullptr; ++i)
        engine.RunFrame(0.02f);
    EXPECT_EQ(chain.back(), nullptr);
    EXPECT_EQ(g_counts.size(), 100u);
    ExpectEachCalledOnce();
}

} // namespace
