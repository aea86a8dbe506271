/*
 * These tests pin down when coroutine routines run relative to the frames that RunFrame advances.
 * A routine runs up to its first suspension inside StartRoutine, and later steps happen during
 * RunFrame, so the tests compare the component's log after each call. The waits covered are a
 * frame, scaled game time, a polled awaitable and another routine. The remaining tests cover how
 * routines end, by handle, by stopping all, or with their component, and the timing of delayed
 * calls and destroys.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Debug.h"
#include "engine/Engine.h"

namespace {

class Host : public engine::Component {
    ENGINE_OBJECT(Host, "Tests.RoutineHost", engine::Component)
public:
    std::vector<std::string> log;

    // The name is taken by value so that the coroutine keeps its own copy across suspensions; a
    // reference to the caller's temporary would dangle after the first one. With "a" and 2 the log
    // gets a0 at the start, a1 in the first frame and a-done in the second.
    engine::Routine Steps(std::string name, int count) {
        for (int i = 0; i < count; ++i) {
            log.push_back(name + std::to_string(i));
            co_await engine::NextFrame{};
        }
        log.push_back(name + "-done");
    }
    engine::Routine Wait(float seconds) {
        co_await engine::WaitForSeconds{seconds};
        log.push_back("waited@" + std::to_string(engine::Time::frameCount()));
    }
    engine::Routine Yielder() {
        co_yield nullptr;
        log.push_back("yield-null");
        co_yield engine::NextFrame{};
        log.push_back("yield-next");
    }
    engine::Routine Parent() {
        log.push_back("parent-start");
        // The child's first step runs while this argument is evaluated, so child0 is logged before
        // the parent suspends.
        co_await StartRoutine(Steps("child", 2));
        log.push_back("parent-after@" + std::to_string(engine::Time::frameCount()));
    }
};

struct Flag : engine::Awaitable {
    bool waiting = true;
    int asked = 0;
    bool KeepWaiting() override {
        // Counting the calls lets a test see how often the engine polls, not just whether the wait
        // ended.
        ++asked;
        return waiting;
    }
};

class RoutineTest : public ::testing::Test {
protected:
    engine::Engine eng;
    // Declared after eng because creating the object needs a live engine, and members are
    // initialised in declaration order.
    Host* host = engine::GameObject::Create("host")->AddComponent<Host>();
};

TEST_F(RoutineTest, FirstStepRunsInsideStartThenOncePerFrameInStartOrder) {
    host->StartRoutine(host->Steps("a", 2));
    host->StartRoutine(host->Steps("b", 1));
    EXPECT_EQ(host->log, (std::vector<std::string>{"a0", "b0"}));
    eng.RunFrame(0.016f);
    EXPECT_EQ(host->log, (std::vector<std::string>{"a0", "b0", "a1", "b-done"}));
    eng.RunFrame(0.016f);
    EXPECT_EQ(host->log.back(), "a-done");
    EXPECT_EQ(eng.RoutineCount(), 0u);
}

TEST_F(RoutineTest, WaitForSecondsFollowsGameTime) {
    // The wait needs 0.05 s: two frames give 0.04, the frame at scale 0 adds nothing, and the
    // fourth brings 0.06. The paused frame still counts in frameCount, hence "waited@4".
    host->StartRoutine(host->Wait(0.05f));
    eng.RunFrame(0.02f);
    eng.RunFrame(0.02f);
    EXPECT_TRUE(host->log.empty());
    engine::Time::setTimeScale(0);
    eng.RunFrame(0.02f);
    EXPECT_TRUE(host->log.empty()) << "paused time does not advance the wait";
    engine::Time::setTimeScale(1);
    eng.RunFrame(0.02f);
    EXPECT_EQ(host->log, (std::vector<std::string>{"waited@4"}));
}

TEST_F(RoutineTest, AwaitableIsAskedWhenYieldedThenOncePerFrame) {
    Flag flag;
    // The lambda captures nothing and receives what it needs as parameters, because a coroutine
    // keeps its parameters but not the closure's captures. The Flag is held by reference, so it
    // must outlive the wait.
    auto body = [](Host* h, Flag& f) -> engine::Routine {
        co_await f;
        h->log.push_back("released");
    };
    host->StartRoutine(body(host, flag));
    EXPECT_EQ(flag.asked, 1);
    eng.RunFrame(0.016f);
    eng.RunFrame(0.016f);
    // One question at the start plus one in each of two frames.
    EXPECT_EQ(flag.asked, 3);
    flag.waiting = false;
    eng.RunFrame(0.016f);
    EXPECT_EQ(host->log, (std::vector<std::string>{"released"}));

    Flag ready;
    ready.waiting = false;
    host->StartRoutine(body(host, ready));
    EXPECT_EQ(host->log.size(), 2u) << "an awaitable that is already done does not suspend";
}

TEST_F(RoutineTest, SharedAwaitableStaysAliveWhileWaitedOn) {
    auto flag = std::make_shared<Flag>();
    std::weak_ptr<Flag> weak = flag;
    // The by-value shared_ptr lives in the coroutine's frame, so the Flag outlasts flag.reset()
    // and expires once the finished routine's frame is destroyed.
    auto body = [](std::shared_ptr<Flag> f) -> engine::Routine { co_await f; };
    auto h = host->StartRoutine(body(flag));
    flag.reset();
    ASSERT_FALSE(weak.expired());
    weak.lock()->waiting = false;
    eng.RunFrame(0.016f);
    EXPECT_FALSE(eng.IsRoutineRunning(h));
    EXPECT_TRUE(weak.expired());
}

TEST_F(RoutineTest, CoYieldAndWaitingForAnotherRoutine) {
    host->StartRoutine(host->Yielder());
    host->StartRoutine(host->Parent());
    eng.RunFrame(0.016f);
    eng.RunFrame(0.016f);
    eng.RunFrame(0.016f);
    // The parent resumes in the same frame in which its child finishes, so both child-done and
    // parent-after@2 belong to frame 2. The third RunFrame adds nothing.
    EXPECT_EQ(host->log, (std::vector<std::string>{"parent-start", "child0", "yield-null", "child1",
                                                   "yield-next", "child-done", "parent-after@2"}));
}

TEST_F(RoutineTest, StopByHandleIsIdempotentAndStopAllEndsEverything) {
    auto a = host->StartRoutine(host->Steps("a", 5));
    host->StartRoutine(host->Steps("b", 5));
    host->StopRoutine(a);
    // Stopping a handle that has already been stopped must do nothing, and must leave b running.
    host->StopRoutine(a);
    eng.RunFrame(0.016f);
    EXPECT_EQ(host->log, (std::vector<std::string>{"a0", "b0", "b1"}));
    host->StopAllRoutines();
    eng.RunFrame(0.016f);
    EXPECT_EQ(host->log.size(), 3u);
}

TEST_F(RoutineTest, RoutinesDieWithTheirComponentAndCannotStartWhenInactive) {
    host->StartRoutine(host->Steps("a", 5));
    engine::Object::Destroy(host);
    eng.RunFrame(0.016f);
    EXPECT_EQ(eng.RoutineCount(), 0u);

    engine::LogCapture log;
    auto* other = engine::GameObject::Create()->AddComponent<Host>();
    // Deactivated before the start, so the refusal shows as a handle that tests false plus an
    // error line, and not as an exception.
    other->GetGameObject().SetActive(false);
    EXPECT_FALSE(other->StartRoutine(other->Steps("x", 1)));
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "inactive"));
}

TEST_F(RoutineTest, RoutineThatStopsItselfEndsAfterItsStep) {
    engine::RoutineHandle self;
    auto body = [](Host* h, engine::RoutineHandle* me) -> engine::Routine {
        // This suspension has to come first: the opening step runs inside StartRoutine, before its
        // result is assigned to self, so reading *me any earlier would find an empty handle.
        co_await engine::NextFrame{};
        // Stopping itself does not cut the current step short: after-stop is still logged, and the
        // routine ends at the next suspension.
        h->StopRoutine(*me);
        h->log.push_back("after-stop");
        co_await engine::NextFrame{};
        h->log.push_back("never");
    };
    self = host->StartRoutine(body(host, &self));
    eng.RunFrame(0.016f);
    eng.RunFrame(0.016f);
    EXPECT_EQ(host->log, (std::vector<std::string>{"after-stop"}));
    EXPECT_FALSE(eng.IsRoutineRunning(self));
}

TEST_F(RoutineTest, DelayedCallsAndDelayedDestroy) {
    int calls = 0;
    host->Invoke([&] { ++calls; }, 0.03f);
    auto* doomed = engine::GameObject::Create("doomed");
    engine::Ref<engine::GameObject> ref(doomed);
    // Frames of 0.02 s reach 0.02, 0.04 and 0.06. The call due at 0.03 therefore runs in the
    // second frame and the destroy due at 0.05 in the third, when the Ref starts to compare equal
    // to null.
    engine::Object::Destroy(doomed, 0.05f);
    eng.RunFrame(0.02f);
    EXPECT_EQ(calls, 0);
    eng.RunFrame(0.02f);
    EXPECT_EQ(calls, 1);
    EXPECT_NE(ref, nullptr);
    eng.RunFrame(0.02f);
    EXPECT_EQ(ref, nullptr);
}

} // namespace
