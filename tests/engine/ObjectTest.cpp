/*
 * Exercises object lifetime, hierarchy, cloning, the JSON form, scene loading and log listeners
 * against a live engine. Each test has its own Engine, made before any object. Destruction and
 * scene loads are only requested by the call and take effect in RunFrame, so those tests look at
 * their handles on both sides of a frame. Cloning and JSON both carry a Linked component across
 * with its references, and the tests check that these point into the new tree. The log tests
 * register listeners that capture local variables and remove them again before those variables go
 * away.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/Fields.h"
#include "engine/ObjectJson.h"
#include "engine/Transform.h"

namespace {

enum class Mode { Off = 0, On = 2 };

class Linked : public engine::Component {
    ENGINE_OBJECT(Linked, "Tests.Linked", engine::Component)
public:
    // These are the fields that go into the JSON form and into a clone; the names are the document
    // keys.
    static void DeclareFields(engine::FieldList<Linked>& f) {
        f.Add("speed", &Linked::speed)
            .Add("label", &Linked::label)
            .Add("mode", &Linked::mode)
            .Add("tint", &Linked::tint)
            .Add("points", &Linked::points)
            .Add("target", &Linked::target)
            .Add("other", &Linked::other);
    }
    float speed = 1;
    std::string label;
    Mode mode = Mode::Off;
    engine::Color tint;
    std::vector<int> points;
    engine::Ref<engine::GameObject> target;
    engine::Ref<Linked> other;
    // Left out of DeclareFields. The original has already been awoken once, so a copied counter
    // would make the clone show 2 where the test expects 1.
    int awakes = 0;
    void Awake() override { ++awakes; }
};

class Finder : public engine::Component {
    ENGINE_OBJECT(Finder, "Tests.Finder", engine::Component)
public:
    engine::Component* found = nullptr;
    // Searches for its own type while AddComponent is still running. It finds itself only if the
    // component is registered before Awake is called.
    void Awake() override { found = engine::Scenes().FindObjectOfType<Finder>(); }
};

class ObjectTest : public ::testing::Test {
protected:
    engine::Engine eng;
};

TEST_F(ObjectTest, DeadHandlesCompareNullAndThrowOnUse) {
    auto* g = engine::GameObject::Create("x");
    engine::Ref<engine::GameObject> ref(g);
    engine::Ref<engine::GameObject> never;
    EXPECT_NE(ref, nullptr);
    // Saved now because g is a plain pointer and must not be used after the frame that destroys
    // the object.
    engine::InstanceId id = g->GetInstanceID();
    engine::Object::Destroy(g);
    EXPECT_NE(ref, nullptr) << "destroy is deferred to the end of the frame";
    eng.RunFrame(0.016f);
    EXPECT_EQ(ref, nullptr);
    EXPECT_FALSE(ref);
    // A handle to a destroyed object and one that was never set compare equal, but using them
    // throws different errors, which tells the two mistakes apart.
    EXPECT_EQ(ref, never);
    EXPECT_THROW(ref->GetName(), engine::DeadObjectError);
    EXPECT_THROW(never->GetName(), engine::NullObjectError);
    try {
        ref->GetName();
    } catch (const engine::DeadObjectError& e) {
        // The message still names the type of the object, although the object itself is gone.
        EXPECT_NE(std::string(e.what()).find("Engine.GameObject"), std::string::npos);
    }
    auto* again = engine::GameObject::Create("y");
    EXPECT_NE(again->GetInstanceID(), id) << "instance ids are never reused";
}

TEST_F(ObjectTest, DefaultNameHierarchyAndFind) {
    auto* root = engine::GameObject::Create();
    EXPECT_EQ(root->GetName(), "New Game Object");
    auto* a = engine::GameObject::Create("a");
    auto* b = engine::GameObject::Create("b");
    a->SetParent(root);
    b->SetParent(a);
    // The path is relative to the object it is called on, with a slash between levels. A missing
    // step gives null and does not throw.
    EXPECT_EQ(root->Find("a/b"), b);
    EXPECT_EQ(root->Find("a/missing"), nullptr);
    // b is a grandchild of root, so this would close a loop in the hierarchy. It is refused, and
    // the checks below rely on the tree being unchanged.
    EXPECT_THROW(root->SetParent(b), std::invalid_argument);
    root->SetActive(false);
    // ActiveSelf is the object's own flag and stays true; ActiveInHierarchy also needs every
    // ancestor to be active.
    EXPECT_TRUE(b->ActiveSelf());
    EXPECT_FALSE(b->ActiveInHierarchy());
}

TEST_F(ObjectTest, FindByTypeSeesTheComponentUnderCreationAndPersistentScene) {
    auto* g = engine::GameObject::Create();
    auto* f = g->AddComponent<Finder>();
    EXPECT_EQ(f->found, f);
    engine::DontDestroyOnLoad(g);
    EXPECT_EQ(g->GetScene(), &engine::Scenes().PersistentScene());
    // The object has left the active scene, so this passes only if the search covers the
    // persistent scene too.
    EXPECT_EQ(engine::Scenes().FindObjectOfType<Finder>(), f);
    g->SetActive(false);
    // Objects that are inactive are skipped by the search, even though the component still exists.
    EXPECT_EQ(engine::Scenes().FindObjectOfType<Finder>(), nullptr);
}

TEST_F(ObjectTest, CloneCopiesFieldsRemapsInnerReferencesAndKeepsOuterOnes) {
    auto* outside = engine::GameObject::Create("outside");
    auto* root = engine::GameObject::Create("Root");
    auto* child = engine::GameObject::Create("Child");
    child->SetParent(root);
    // Done before the component is added to it, so Awake does not run on the child and its clone
    // can be checked for a count of 0.
    child->SetActive(false);
    root->GetTransform().localPosition = {1, 2, 3};
    auto* l = root->AddComponent<Linked>();
    l->speed = 4;
    l->label = "hi";
    l->mode = Mode::On;
    l->points = {1, 2};
    // References of two kinds are set up: this one and l->other point inside the tree being
    // cloned, while l2->target points outside it.
    l->target = child;
    auto* l2 = child->AddComponent<Linked>();
    l->other = l2;
    l2->target = outside;

    engine::GameObject* clone = engine::Instantiate(*root);
    // Only the top object gets the suffix; the child keeps its name.
    EXPECT_EQ(clone->GetName(), "Root(Clone)");
    ASSERT_EQ(clone->GetChildren().size(), 1u);
    engine::GameObject* cloneChild = clone->GetChildren()[0];
    EXPECT_EQ(cloneChild->GetName(), "Child");
    EXPECT_FALSE(cloneChild->ActiveSelf());
    auto* cl = clone->GetComponent<Linked>();
    EXPECT_EQ(cl->speed, 4);
    EXPECT_EQ(cl->label, "hi");
    EXPECT_EQ(cl->mode, Mode::On);
    EXPECT_EQ(cl->points, (std::vector<int>{1, 2}));
    // A reference into the original tree is redirected to the matching object in the clone. If the
    // old pointer were kept, changing the clone would reach into the original.
    EXPECT_EQ(cl->target.Get(), cloneChild);
    EXPECT_EQ(cl->other.Get(), cloneChild->GetComponent<Linked>());
    // The target is not part of the cloned tree, so there is no counterpart and the reference
    // stays as it was.
    EXPECT_EQ(cloneChild->GetComponent<Linked>()->target.Get(), outside);
    EXPECT_EQ(cl->awakes, 1) << "the clone is awoken once, after its fields are set";
    EXPECT_EQ(cloneChild->GetComponent<Linked>()->awakes, 0) << "inactive objects wait for activation";
    EXPECT_EQ(clone->GetTransform().localPosition, (engine::Vector3{1, 2, 3}));

    // The position given here takes the place of the original's {1, 2, 3}, and the clone is placed
    // under the given parent.
    engine::GameObject* placed =
        engine::Instantiate(*root, {5, 0, 0}, engine::Quaternion::Identity(), &outside->GetTransform());
    EXPECT_EQ(placed->GetParent(), outside);
    EXPECT_EQ(placed->GetTransform().GetPosition(), (engine::Vector3{5, 0, 0}));
}

TEST_F(ObjectTest, JsonFormRoundTripsThroughTheTypeRegistry) {
    auto* root = engine::GameObject::Create("Panel");
    root->SetTag("UI");
    auto* child = engine::GameObject::Create("Item");
    child->SetParent(root);
    auto* l = root->AddComponent<Linked>();
    // 0.5 and 0.25 are exact in binary, so the colour can be compared for equality after the trip
    // through JSON.
    l->tint = {0.5f, 0.25f, 1, 1};
    l->target = child;
    // Disabled is not the default, so the flag survives only if it is really written and read.
    l->SetEnabled(false);

    nlohmann::json doc = engine::ToJson(*root);
    // The original tree is still alive, so a reference resolved to the wrong tree would show up in
    // the last check.
    engine::GameObject* copy = engine::FromJson(doc);
    EXPECT_EQ(copy->GetName(), "Panel");
    EXPECT_EQ(copy->GetTag(), "UI");
    auto* cl = copy->GetComponent<Linked>();
    ASSERT_NE(cl, nullptr);
    EXPECT_FALSE(cl->IsEnabled());
    EXPECT_EQ(cl->tint, l->tint);
    EXPECT_EQ(cl->target.Get(), copy->GetChildren().at(0));
}

TEST_F(ObjectTest, BadJsonDocumentsAreRefusedAndLeaveNothingBehind) {
    // Each document breaks one rule: unknown type or field, a value of the wrong kind, a reference
    // to an id that is not there, a colour with too few parts, the base component type, a missing
    // or non-string name, a Transform with fields or a referenced id followed by a RectTransform,
    // or a wrong container.
    const char* bad[] = {
        R"({"name": "a", "components": [{"type": "Tests.NoSuchType"}]})",
        R"({"name": "a", "components": [{"type": "Tests.Linked", "fields": {"nope": 1}}]})",
        R"({"name": "a", "components": [{"type": "Tests.Linked", "fields": {"speed": "fast"}}]})",
        R"({"name": "a", "components": [{"type": "Tests.Linked", "fields": {"target": {"ref": 99}}}]})",
        R"({"name": "a", "components": [{"type": "Tests.Linked", "fields": {"tint": [1, 2]}}]})",
        R"({"name": "a", "components": [{"type": "Engine.Component"}]})",
        R"({"name": 5})",
        R"({})",
        R"({"name": "a", "children": [{"tag": "Untagged"}]})",
        R"({"name": "a", "components": [{"type": "Engine.Transform", "id": 2, "fields": {"localScale": [2, 2, 2]}},
                                        {"type": "Engine.RectTransform"}]})",
        R"({"name": "a", "id": 1, "components": [{"type": "Engine.Transform", "id": 2},
                                                 {"type": "Engine.RectTransform"},
                                                 {"type": "Tests.Linked", "fields": {"other": {"ref": 2}}}]})",
        R"({"name": "a", "children": {}})",
        R"([1, 2])",
    };
    size_t before = engine::Scenes().GetActiveScene().GetRootGameObjects().size();
    for (const char* text : bad) {
        EXPECT_THROW(engine::FromJson(nlohmann::json::parse(text)), engine::ObjectJsonError) << text;
    }
    nlohmann::json deep = {{"name", "leaf"}};
    // Wrapping the leaf 300 times gives a tree 301 levels deep. Every object in it is valid, so
    // only the depth can cause the refusal.
    for (int i = 0; i < 300; ++i)
        deep = {{"name", "n"}, {"children", {deep}}};
    EXPECT_THROW(engine::FromJson(deep), engine::ObjectJsonError);
    // Checked once after all documents, so a root left behind by any of them is noticed.
    EXPECT_EQ(engine::Scenes().GetActiveScene().GetRootGameObjects().size(), before);
}

TEST_F(ObjectTest, SceneLoadByIndexReplacesLoadedScenesAtFrameBoundary) {
    auto* old = engine::GameObject::Create("old");
    engine::Ref<engine::GameObject> oldRef(old);
    auto* kept = engine::GameObject::Create("kept");
    engine::DontDestroyOnLoad(kept);
    // The position in the list is the build index. The callback fills the scene once it is loaded,
    // and an entry may have none.
    engine::Scenes().SetBuildList({{"Scenes/Boot.scene", nullptr}, {"Scenes/Next.scene", [](engine::Scene&) {
                                                                        engine::GameObject::Create("built");
                                                                    }}});
    engine::Scenes().LoadScene(1);
    // LoadScene has only queued the change; the old objects live on until the frame runs.
    EXPECT_NE(oldRef, nullptr);
    eng.RunFrame(0.016f);
    EXPECT_EQ(oldRef, nullptr);
    // The scene name is the file name without folder and extension: "Scenes/Next.scene" becomes
    // "Next".
    EXPECT_EQ(engine::Scenes().GetActiveScene().GetName(), "Next");
    EXPECT_EQ(engine::Scenes().GetActiveScene().GetBuildIndex(), 1);
    // One root means that "old" is gone, that "kept" is not counted here, and that the object
    // created in the callback went into the new scene.
    ASSERT_EQ(engine::Scenes().GetActiveScene().GetRootGameObjects().size(), 1u);
    EXPECT_EQ(engine::Scenes().GetActiveScene().GetRootGameObjects()[0]->GetName(), "built");
    EXPECT_EQ(engine::Scenes().PersistentScene().GetRootGameObjects().at(0), kept);

    engine::LogCapture log;
    // The list has two entries, so 7 is out of range; that is reported through the log and does
    // not throw.
    engine::Scenes().LoadScene(7);
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "build index 7"));
}

TEST(EngineLog, EventIsMainThreadOnly) {
    engine::Engine eng;
    engine::LogCapture capture;
    std::vector<std::string> seen;
    int id = engine::Debug::AddListener([&](const std::string& c, const std::string&, engine::LogType t) {
        seen.push_back(std::string(engine::LogTypeName(t)) + ":" + c);
    });
    engine::Debug::LogError("main");
    std::thread worker([] { engine::Debug::LogWarning("worker"); });
    // The join makes sure the worker's message has been logged before anything is checked.
    worker.join();
    engine::Debug::RemoveListener(id);
    // Logged after removal, so it must not show up in the list.
    engine::Debug::Log("after");
    EXPECT_EQ(seen, (std::vector<std::string>{"Error:main"}));
    // The capture sees the worker's message although the listener did not: only the event is
    // limited to the main thread.
    EXPECT_TRUE(capture.Contains(engine::LogType::Warning, "worker"));
}

// A message logged from inside a listener is raised to every listener after the current message.
TEST(EngineLog, MessagesLoggedByAListenerFollowTheCurrentOne) {
    engine::Engine eng;
    std::vector<std::string> seen;
    // Nested messages are queued, not delivered on the spot. While "nested 1" is being raised,
    // "nested 1.1" goes in behind the waiting "nested 2", which gives the order checked at the
    // end.
    int first = engine::Debug::AddListener([&](const std::string& c, const std::string&, engine::LogType) {
        seen.push_back("first:" + c);
        if (c == "outer") {
            engine::Debug::LogError("nested 1");
            engine::Debug::LogWarning("nested 2");
        }
        if (c == "nested 1") engine::Debug::LogError("nested 1.1");
    });
    int second = engine::Debug::AddListener(
        [&](const std::string& c, const std::string&, engine::LogType) { seen.push_back("second:" + c); });
    engine::Debug::LogError("outer");
    engine::Debug::RemoveListener(first);
    engine::Debug::RemoveListener(second);
    EXPECT_EQ(seen, (std::vector<std::string>{"first:outer", "second:outer", "first:nested 1",
                                              "second:nested 1", "first:nested 2", "second:nested 2",
                                              "first:nested 1.1", "second:nested 1.1"}));
}

// A listener that logs on every message it sees stops at the nesting bound: the messages past it
// reach the sinks only, and one warning says so.
TEST(EngineLog, AListenerThatAlwaysLogsStopsAtTheNestingBound) {
    engine::Engine eng;
    engine::LogCapture capture;
    int seen = 0;
    int id = engine::Debug::AddListener([&](const std::string&, const std::string&, engine::LogType) {
        ++seen;
        engine::Debug::Log("from listener");
    });
    engine::Debug::LogError("main");
    engine::Debug::RemoveListener(id);
    // "main" accounts for the one; after that each call causes one more, until the bound is
    // reached.
    EXPECT_EQ(seen, 1 + engine::Debug::kMaxNestedDepth);
    // Every call of the listener logs once, so the sinks hold as many messages as there were
    // calls, including the last one that was not raised.
    EXPECT_EQ(capture.Count(engine::LogType::Log, "from listener"), 1 + engine::Debug::kMaxNestedDepth);
    EXPECT_EQ(capture.Count(engine::LogType::Warning, "not raised to the listeners"), 1);

    // A listener that logs many messages per message is bounded by their number.
    seen = 0;
    // Drops the first half's messages, or its warning would be counted again below.
    capture.Clear();
    // Ten messages per call grow tenfold with each level, so the total number is used up before
    // the depth is.
    id = engine::Debug::AddListener([&](const std::string&, const std::string&, engine::LogType) {
        ++seen;
        for (int i = 0; i < 10; ++i)
            engine::Debug::Log("burst");
    });
    engine::Debug::LogError("main");
    engine::Debug::RemoveListener(id);
    // Of all the bursts only this many are raised, plus the first message; the single warning
    // covers all the rest.
    EXPECT_EQ(seen, 1 + engine::Debug::kMaxNestedMessages);
    EXPECT_EQ(capture.Count(engine::LogType::Warning, "not raised to the listeners"), 1);
}

} // namespace
