// The frame order is the engine's contract with everything above it: one recorder component logs
// every callback, and each case drives frames and compares the recorded sequence.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/Transform.h"

namespace {

// Null means nothing is being recorded, and Trace then drops its line. While set, it points at a
// vector local to the running test, so the test must put it back to null before that vector goes
// out of scope.
std::vector<std::string>* g_trace = nullptr;

void Trace(const std::string& what) {
    if (g_trace) g_trace->push_back(what);
}

// Writes one line per callback, prefixed with the tag, so two recorders can share a trace and
// still be told apart.
class Recorder : public engine::Component {
    ENGINE_OBJECT(Recorder, "Tests.Recorder", engine::Component)
public:
    // The default shows up in the trace when a recorder is added straight to an active object and
    // nobody sets a tag; EngineErrors below counts "?.Update" for that reason.
    std::string tag = "?";
    void Awake() override { Trace(tag + ".Awake"); }
    void OnEnable() override { Trace(tag + ".OnEnable"); }
    void Start() override {
        Trace(tag + ".Start");
        // Start runs once in a component's life, so the routine is started once as well. That is
        // why no NextFrame line comes back after the reactivation case.
        StartRoutine(Frames());
    }
    void FixedUpdate() override { Trace(tag + ".FixedUpdate"); }
    void Update() override { Trace(tag + ".Update"); }
    void LateUpdate() override { Trace(tag + ".LateUpdate"); }
    void OnGUI() override { Trace(tag + ".OnGUI"); }
    void OnDisable() override { Trace(tag + ".OnDisable"); }
    void OnDestroy() override { Trace(tag + ".OnDestroy"); }

    // The loop has no exit of its own: it ends when the engine drops the routine, on deactivation
    // or destruction. It reads tag through this, so it must not be resumed after the component is
    // gone.
    engine::Routine Frames() {
        for (;;) {
            // Started from Start in frame 1, the routine suspends here at once and resumes in
            // frame 2, after every Update and before the first LateUpdate.
            co_await engine::NextFrame{};
            Trace(tag + ".NextFrame");
            // A delay of zero still goes through the engine and does not run inline. With two
            // recorders the trace reads p.NextFrame, c.NextFrame, p.Invoke, c.Invoke, all within
            // the same frame.
            Invoke([this] { Trace(tag + ".Invoke"); }, 0.0f);
            // Resumes after OnGUI, as the last step of the frame before deferred destruction.
            co_await engine::EndOfFrame{};
            Trace(tag + ".EndOfFrame");
        }
    }
};

// Counts only: a type that overrides nothing per frame is never visited.
class Quiet : public engine::Component {
    ENGINE_OBJECT(Quiet, "Tests.Quiet", engine::Component)
};

// One scenario. The act callback builds objects, drives frames and writes "--" markers, which
// split the trace so that a callback moving to another frame, or out of a direct call, changes the
// result.
struct Case {
    // Also used as the suffix of the test name, so it must be unique in the suite and hold only
    // characters that googletest accepts there.
    const char* name;
    std::function<void(engine::Engine&, engine::GameObject*&)> act;
    std::vector<std::string> expected;
};

// Found by googletest through argument-dependent lookup; without it a failing case would be
// printed as the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

Recorder* AddRecorder(engine::GameObject* g, const std::string& tag) {
    // The tag is set through a type whose Awake reads it, so the object is built inactive first.
    bool active = g->ActiveSelf();
    // Awake and OnEnable run inside SetActive(true) below, once the tag is in place. An object
    // that was inactive on entry stays inactive, and its callbacks wait.
    g->SetActive(false);
    auto* r = g->AddComponent<Recorder>();
    r->tag = tag;
    g->SetActive(active);
    return r;
}

class FrameOrder : public ::testing::TestWithParam<Case> {};

TEST_P(FrameOrder, RecordsCallbacksInContractOrder) {
    std::vector<std::string> trace;
    g_trace = &trace;
    {
        // The inner scope destroys the engine while g_trace is still set, so the OnDisable and
        // OnDestroy lines of teardown land in the trace after "--end".
        engine::Engine eng;
        engine::Time::setFixedDeltaTime(0.02f);
        engine::GameObject* root = nullptr;
        GetParam().act(eng, root);
    }
    g_trace = nullptr;
    // Compared only after teardown, so every expected list has to include the callbacks of objects
    // still alive when the scenario ends.
    EXPECT_EQ(trace, GetParam().expected);
}

const float kFrame = 0.02f; // exactly one fixed step a frame

INSTANTIATE_TEST_SUITE_P(
    Engine, FrameOrder,
    ::testing::Values(
        Case{"AddToActiveObjectThenTwoFrames",
             [](engine::Engine& e, engine::GameObject*& root) {
                 // Awake and OnEnable come before any frame, while Start waits for the first frame
                 // and precedes that frame's FixedUpdate. Frame 2 adds the routine and Invoke
                 // lines between Update and LateUpdate.
                 root = engine::GameObject::Create("A");
                 AddRecorder(root, "a");
                 Trace("--frame1");
                 e.RunFrame(kFrame);
                 Trace("--frame2");
                 e.RunFrame(kFrame);
                 Trace("--end");
             },
             {"a.Awake", "a.OnEnable", "--frame1", "a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate",
              "a.OnGUI", "--frame2", "a.FixedUpdate", "a.Update", "a.NextFrame", "a.Invoke", "a.LateUpdate",
              "a.OnGUI", "a.EndOfFrame", "--end", "a.OnDisable", "a.OnDestroy"}},
        Case{"InactiveObjectWaitsForActivation",
             [](engine::Engine& e, engine::GameObject*& root) {
                 root = engine::GameObject::Create("A");
                 // Deactivated before the component is added, so AddComponent runs no callback and
                 // the tag can be set directly, without AddRecorder.
                 root->SetActive(false);
                 auto* r = root->AddComponent<Recorder>();
                 r->tag = "a";
                 Trace("--frame1");
                 e.RunFrame(kFrame);
                 Trace("--activate");
                 // Awake and OnEnable run inside this call, which is why they stand before
                 // "--frame2"; Start still waits for the frame.
                 root->SetActive(true);
                 Trace("--frame2");
                 e.RunFrame(kFrame);
                 Trace("--end");
             },
             {"--frame1", "--activate", "a.Awake", "a.OnEnable", "--frame2", "a.Start", "a.FixedUpdate",
              "a.Update", "a.LateUpdate", "a.OnGUI", "--end", "a.OnDisable", "a.OnDestroy"}},
        Case{"DeactivationDisablesAtOnceAndStopsRoutines",
             [](engine::Engine& e, engine::GameObject*& root) {
                 root = engine::GameObject::Create("A");
                 AddRecorder(root, "a");
                 e.RunFrame(kFrame);
                 Trace("--deactivate");
                 // OnDisable runs within this call. The next frame then records nothing, not even
                 // the routine that was waiting for it.
                 root->SetActive(false);
                 Trace("--frame2");
                 e.RunFrame(kFrame);
                 Trace("--reactivate");
                 // Only OnEnable repeats. Awake and Start are not run a second time, and the
                 // stopped routine is not picked up again.
                 root->SetActive(true);
                 Trace("--frame3");
                 e.RunFrame(kFrame);
                 Trace("--end");
             },
             {"a.Awake",      "a.OnEnable", "a.Start",      "a.FixedUpdate", "a.Update",
              "a.LateUpdate", "a.OnGUI",    "--deactivate", "a.OnDisable",   "--frame2",
              "--reactivate", "a.OnEnable", "--frame3",     "a.FixedUpdate", "a.Update",
              "a.LateUpdate", "a.OnGUI",    "--end",        "a.OnDisable",   "a.OnDestroy"}},
        Case{"DestroyIsDeferredAndTakesChildren",
             [](engine::Engine& e, engine::GameObject*& root) {
                 root = engine::GameObject::Create("Parent");
                 AddRecorder(root, "p");
                 auto* child = engine::GameObject::Create("Child");
                 // Parented before its recorder is added. In each phase of the frame the parent's
                 // line comes first, and both objects finish a phase before the next one begins.
                 child->SetParent(root);
                 AddRecorder(child, "c");
                 e.RunFrame(kFrame);
                 Trace("--destroy");
                 // Only marks the tree. The whole of frame 2 still runs, EndOfFrame included; then
                 // both objects get OnDisable, then both OnDestroy. Nothing follows "--end", since
                 // teardown finds neither of them left.
                 engine::Object::Destroy(root);
                 Trace("--frame2");
                 e.RunFrame(kFrame);
                 Trace("--end");
             },
             {"p.Awake",      "p.OnEnable",    "c.Awake",       "c.OnEnable",   "p.Start",
              "c.Start",      "p.FixedUpdate", "c.FixedUpdate", "p.Update",     "c.Update",
              "p.LateUpdate", "c.LateUpdate",  "p.OnGUI",       "c.OnGUI",      "--destroy",
              "--frame2",     "p.FixedUpdate", "c.FixedUpdate", "p.Update",     "c.Update",
              "p.NextFrame",  "c.NextFrame",   "p.Invoke",      "c.Invoke",     "p.LateUpdate",
              "c.LateUpdate", "p.OnGUI",       "c.OnGUI",       "p.EndOfFrame", "c.EndOfFrame",
              "p.OnDisable",  "c.OnDisable",   "p.OnDestroy",   "c.OnDestroy",  "--end"}},
        Case{"DisabledComponentSkipsFrameCallbacksOnly",
             [](engine::Engine& e, engine::GameObject*& root) {
                 root = engine::GameObject::Create("A");
                 auto* r = AddRecorder(root, "a");
                 Trace("--disable");
                 // OnDisable runs at once, but the object itself stays active. The frame that
                 // follows records nothing, and Start is held back until the first frame in which
                 // the component is enabled.
                 r->SetEnabled(false);
                 e.RunFrame(kFrame);
                 Trace("--enable");
                 r->SetEnabled(true);
                 e.RunFrame(kFrame);
                 Trace("--end");
             },
             {"a.Awake", "a.OnEnable", "--disable", "a.OnDisable", "--enable", "a.OnEnable", "a.Start",
              "a.FixedUpdate", "a.Update", "a.LateUpdate", "a.OnGUI", "--end", "a.OnDisable",
              "a.OnDestroy"}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Throws from a direct callback, a per-frame callback and a routine, the three ways in which the
// engine calls into a component here.
class Thrower : public engine::Component {
    ENGINE_OBJECT(Thrower, "Tests.Thrower", engine::Component)
public:
    int updates = 0;
    void Awake() override { throw std::runtime_error("awake failed"); }
    void Update() override {
        // Counted before the throw, so the number shows how often the engine called Update and not
        // how often it succeeded.
        ++updates;
        throw std::runtime_error("update failed");
    }
    engine::Routine Failing() {
        co_await engine::NextFrame{};
        throw std::runtime_error("routine failed");
    }
};

TEST(EngineErrors, ExceptionsAreLoggedAndTheFrameGoesOn) {
    engine::Engine eng;
    // Must exist before AddComponent, because the "awake failed" message is logged during that
    // call.
    engine::LogCapture log;
    auto* g = engine::GameObject::Create();
    auto* t = g->AddComponent<Thrower>(); // Awake throws: still added
    auto* r = g->AddComponent<Recorder>();
    ASSERT_NE(t, nullptr);
    // Runs up to its first co_await, so the exception comes out of a later resume inside RunFrame
    // and not out of this call.
    auto handle = t->StartRoutine(t->Failing());
    std::vector<std::string> trace;
    g_trace = &trace;
    eng.RunFrame(0.02f);
    eng.RunFrame(0.02f);
    g_trace = nullptr;
    // Two frames give two calls: a throwing Update does not take the component off the update
    // list.
    EXPECT_EQ(t->updates, 2);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "?.Update"), 2) << "a later component still updates";
    EXPECT_TRUE(log.Contains(engine::LogType::Exception, "awake failed"));
    EXPECT_EQ(log.Count(engine::LogType::Exception, "update failed"), 2);
    EXPECT_EQ(log.Count(engine::LogType::Exception, "routine failed"), 1);
    // An exception ends its routine, so the message is logged once over two frames and the handle
    // reports it as no longer running.
    EXPECT_FALSE(eng.IsRoutineRunning(handle));
    (void)r;
}

TEST(EngineFrame, TypesWithoutPerFrameCallbacksAreNotVisited) {
    // The mask belongs to the type, not to an instance, so no engine is needed to read it.
    EXPECT_EQ(Quiet::StaticType().CallbackMask(), 0u);
    EXPECT_NE(Recorder::StaticType().CallbackMask() & engine::kCallbackUpdate, 0u);
}

class Counter : public engine::Component {
    ENGINE_OBJECT(Counter, "Tests.Counter", engine::Component)
public:
    int fixed = 0;
    void FixedUpdate() override { ++fixed; }
};

TEST(EngineFrame, TimeScaleAndFixedSteps) {
    engine::Engine eng;
    engine::Time::setFixedDeltaTime(0.02f);
    auto* c = engine::GameObject::Create()->AddComponent<Counter>();
    // 0.1 s at a fixed step of 0.02 s gives 5 steps in one frame.
    eng.RunFrame(0.1f);
    EXPECT_EQ(c->fixed, 5);
    EXPECT_NEAR(engine::Time::time(), 0.1f, 1e-6);
    // With a scale of 0 the frame still counts and unscaled time goes from 0.1 to 0.2, but scaled
    // time, deltaTime and the fixed steps stand still.
    engine::Time::setTimeScale(0);
    eng.RunFrame(0.1f);
    EXPECT_EQ(c->fixed, 5);
    EXPECT_NEAR(engine::Time::time(), 0.1f, 1e-6);
    EXPECT_NEAR(engine::Time::unscaledTime(), 0.2f, 1e-6);
    EXPECT_EQ(engine::Time::deltaTime(), 0.0f);
    EXPECT_EQ(engine::Time::frameCount(), 2);
}

} // namespace
