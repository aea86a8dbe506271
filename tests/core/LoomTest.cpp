#include "core/Loom.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/Scene.h"
#include "engine/Time.h"

namespace {

using namespace std::chrono_literals;
using Tolvik::Loom;

// Blocks until a condition holds or a bounded time has passed.
template <class Pred>
bool WaitUntil(Pred pred, std::chrono::milliseconds limit = 10s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class LoomTest : public ::testing::Test {
protected:
    LoomTest() { Loom::ResetForTesting(); }
    ~LoomTest() override {
        EXPECT_TRUE(WaitUntil([] { return Loom::numThreads.load() == 0; }));
    }
    engine::Engine engine;
    engine::LogCapture log;
    void Frame(float dt = 0.1f) { engine.RunFrame(dt); }
    int LoomObjects() {
        int n = 0;
        for (engine::Component* c : engine::Scenes().FindObjectsOfType(Loom::StaticType()))
            n += c->GetGameObject().GetName() == "Loom" ? 1 : 0;
        return n;
    }
};

TEST_F(LoomTest, InitializeTwiceCreatesOnePersistentObject) {
    Loom::Initialize();
    Loom::Initialize();
    EXPECT_EQ(LoomObjects(), 1);
    Loom* loom = Loom::Current();
    ASSERT_NE(loom, nullptr);
    EXPECT_EQ(loom->GetGameObject().GetName(), "Loom");
    EXPECT_EQ(loom->GetGameObject().GetScene(), &engine::Scenes().PersistentScene());
}

TEST_F(LoomTest, CurrentInitializesOnFirstUse) {
    EXPECT_NE(Loom::Current(), nullptr);
    EXPECT_EQ(LoomObjects(), 1);
}

TEST_F(LoomTest, WorkerActionsRunInTheNextUpdateInOrderOnTheMainThread) {
    Loom::Initialize();
    std::vector<std::string> ran;
    std::vector<std::thread::id> threads;
    std::thread worker([&] {
        Loom::QueueOnMainThread([&] {
            ran.push_back("first");
            threads.push_back(std::this_thread::get_id());
        });
        Loom::QueueOnMainThread([&] {
            ran.push_back("second");
            threads.push_back(std::this_thread::get_id());
        });
    });
    worker.join();
    EXPECT_TRUE(ran.empty());
    Frame();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(threads,
              (std::vector<std::thread::id>{std::this_thread::get_id(), std::this_thread::get_id()}));
    Frame();
    EXPECT_EQ(ran.size(), 2u);
}

// A worker that reaches the dispatcher before the main thread made it creates nothing; what it
// queued waits and runs once the main thread has initialised the dispatcher.
TEST_F(LoomTest, AWorkerBeforeInitializeCreatesNothingAndLosesNothing) {
    std::vector<std::string> ran;
    std::vector<std::thread::id> threads;
    Loom* seenByWorker = nullptr;
    std::atomic<bool> pooled{false};
    std::thread worker([&] {
        Loom::Initialize();
        Loom::QueueOnMainThread([&] {
            ran.push_back("now");
            threads.push_back(std::this_thread::get_id());
        });
        Loom::QueueOnMainThread([&] { ran.push_back("later"); }, 0.5f);
        seenByWorker = Loom::Current();
        Loom::RunAsync([&] { pooled = true; });
    });
    worker.join();
    ASSERT_TRUE(WaitUntil([] { return Loom::numThreads.load() == 0; }));
    EXPECT_TRUE(pooled.load());
    EXPECT_EQ(seenByWorker, nullptr);
    EXPECT_EQ(LoomObjects(), 0);
    Frame();
    EXPECT_TRUE(ran.empty());

    Loom::Initialize();
    EXPECT_EQ(LoomObjects(), 1);
    Frame(0.1f);
    EXPECT_EQ(ran, std::vector<std::string>{"now"});
    EXPECT_EQ(threads, std::vector<std::thread::id>{std::this_thread::get_id()});
    Frame(0.5f);
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "later"}));
}

// Workers queue while the main thread makes the dispatcher and runs frames: nothing is lost and
// only the main thread makes engine objects (the thread-sanitizer run checks the latter).
TEST_F(LoomTest, WorkersQueueingWhileTheMainThreadInitializesLoseNothing) {
    int ran = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                Loom::QueueOnMainThread([&] { ++ran; }, i % 2 ? 0.0f : 0.1f);
        });
    Loom::Initialize();
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (ran < 800 && std::chrono::steady_clock::now() < deadline)
        Frame();
    for (auto& w : workers)
        w.join();
    Frame();
    EXPECT_EQ(ran, 800);
    EXPECT_EQ(LoomObjects(), 1);
}

TEST_F(LoomTest, ADelayThatIsNotANumberOrPositiveInfinityIsRefused) {
    Loom::Initialize();
    bool ran = false;
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
        EXPECT_THROW(Loom::QueueOnMainThread([&] { ran = true; }, bad), std::invalid_argument) << bad;
    Loom::QueueOnMainThread([&] { ran = true; }, -std::numeric_limits<float>::infinity()); // due at once
    Frame();
    EXPECT_TRUE(ran);
}

TEST_F(LoomTest, ManyWorkersLoseNothing) {
    Loom::Initialize();
    int ran = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < 500; ++i)
                Loom::QueueOnMainThread([&] { ++ran; });
        });
    // Drain while the workers are still queueing.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (ran < 4000 && std::chrono::steady_clock::now() < deadline)
        Frame();
    for (auto& w : workers)
        w.join();
    Frame();
    EXPECT_EQ(ran, 4000);
}

TEST_F(LoomTest, DelayedActionRunsInTheFirstUpdateAtOrAfterItsTime) {
    Loom::Initialize();
    Frame(0.25f); // game time 0.25
    float queuedAt = engine::Time::time();
    float ranAt = -1;
    Loom::QueueOnMainThread([&] { ranAt = engine::Time::time(); }, 0.5f);
    Frame(0.25f); // 0.5
    Frame(0.25f); // 0.75 = queued + 0.5
    EXPECT_FLOAT_EQ(ranAt, queuedAt + 0.5f);
}

TEST_F(LoomTest, DelayedActionWaitsWhileTheGameClockIsPaused) {
    Loom::Initialize();
    bool ran = false;
    Loom::QueueOnMainThread([&] { ran = true; }, 0.5f);
    engine::Time::setTimeScale(0);
    for (int i = 0; i < 20; ++i)
        Frame(0.1f);
    EXPECT_FALSE(ran);
    engine::Time::setTimeScale(1);
    Frame(0.5f);
    EXPECT_TRUE(ran);
}

TEST_F(LoomTest, NegativeDelayIsDueAtTheNextUpdate) {
    Loom::Initialize();
    bool ran = false;
    Loom::QueueOnMainThread([&] { ran = true; }, -3.0f);
    Frame(0.0f);
    EXPECT_TRUE(ran);
}

TEST_F(LoomTest, DueDelayedActionsRunInQueueOrderAfterImmediateOnes) {
    Loom::Initialize();
    std::vector<int> ran;
    Loom::QueueOnMainThread([&] { ran.push_back(1); }, 0.2f);
    Loom::QueueOnMainThread([&] { ran.push_back(2); }, 5.0f);
    Loom::QueueOnMainThread([&] { ran.push_back(3); }, 0.1f);
    Loom::QueueOnMainThread([&] { ran.push_back(0); });
    Frame(0.3f);
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 3}));
    Frame(5.0f);
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 3, 2}));
}

TEST_F(LoomTest, ActionQueuedByAnActionRunsOneUpdateLater) {
    Loom::Initialize();
    std::vector<int> frames;
    Loom::QueueOnMainThread([&] {
        frames.push_back(engine::Time::frameCount());
        Loom::QueueOnMainThread([&] { frames.push_back(engine::Time::frameCount()); });
    });
    Frame();
    Frame();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1], frames[0] + 1);
}

TEST_F(LoomTest, AFailingActionIsLoggedAndTheRestOfTheBatchStillRuns) {
    Loom::Initialize();
    std::vector<int> ran;
    Loom::QueueOnMainThread([&] { ran.push_back(1); });
    Loom::QueueOnMainThread([] { throw std::runtime_error("action failed"); });
    Loom::QueueOnMainThread([&] { ran.push_back(2); });
    Loom::QueueOnMainThread(Loom::Action{}); // not a callable
    Loom::QueueOnMainThread([] { throw std::runtime_error("delayed failed"); }, 0.05f);
    Loom::QueueOnMainThread([&] { ran.push_back(3); }, 0.05f);
    Frame();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(log.Count(engine::LogType::Exception, "action failed"), 1);
    EXPECT_EQ(log.Count(engine::LogType::Exception, "delayed failed"), 1);
    EXPECT_EQ(log.Count(engine::LogType::Exception), 3);
    Frame();
    EXPECT_EQ(ran.size(), 3u);
}

TEST_F(LoomTest, AfterTheObjectIsDestroyedActionsAreDroppedAndNothingIsRecreated) {
    Loom* loom = Loom::Current();
    bool ran = false;
    Loom::QueueOnMainThread([&] { ran = true; });
    engine::Object::Destroy(&loom->GetGameObject());
    Frame(); // the update ran before the destroy
    EXPECT_TRUE(ran);
    ran = false;
    Loom::QueueOnMainThread([&] { ran = true; });
    Loom::QueueOnMainThread([&] { ran = true; }, 0.1f);
    Loom::Initialize();
    EXPECT_EQ(Loom::Current(), nullptr);
    Frame();
    EXPECT_FALSE(ran);
    EXPECT_EQ(LoomObjects(), 0);
}

TEST_F(LoomTest, ActionsQueuedOnADisabledDispatcherNeverRun) {
    Loom* loom = Loom::Current();
    bool ran = false;
    Loom::QueueOnMainThread([&] { ran = true; });
    Loom::QueueOnMainThread([&] { ran = true; }, 0.1f);
    loom->SetEnabled(false);
    EXPECT_EQ(Loom::Current(), nullptr);
    loom->SetEnabled(true);
    Frame(1.0f);
    EXPECT_FALSE(ran);
}

TEST_F(LoomTest, LateWorkerAfterTeardownTouchesOnlySharedState) {
    Loom::Initialize();
    std::mutex m;
    std::condition_variable cv;
    bool go = false;
    std::thread worker([&] {
        std::unique_lock lock(m);
        cv.wait_for(lock, 10s, [&] { return go; });
        for (int i = 0; i < 100; ++i)
            Loom::QueueOnMainThread([] {}, i % 2 ? 0.0f : 1.0f);
    });
    engine::Object::Destroy(&Loom::Current()->GetGameObject());
    Frame();
    {
        std::lock_guard lock(m);
        go = true;
    }
    cv.notify_all();
    worker.join();
    EXPECT_EQ(Loom::Current(), nullptr);
}

// A thread that queued on one dispatcher and queues again after it was replaced reaches the new
// one, not the closed queues it used before.
TEST_F(LoomTest, AThreadThatQueuedBeforeReachesAReplacedDispatcher) {
    Loom::Initialize();
    std::mutex m;
    std::condition_variable cv;
    int requested = 0, done = 0;
    std::atomic<int> ran{0};
    // One long-lived thread queues whenever it is asked to, like a pool thread would.
    std::thread worker([&] {
        for (int round = 1; round <= 2; ++round) {
            std::unique_lock lock(m);
            if (!cv.wait_for(lock, 10s, [&] { return requested >= round; })) return;
            Loom::QueueOnMainThread([&] { ++ran; });
            done = round;
            cv.notify_all();
        }
    });
    auto askAndWait = [&](int round) {
        std::unique_lock lock(m);
        requested = round;
        cv.notify_all();
        return cv.wait_for(lock, 10s, [&] { return done >= round; });
    };
    ASSERT_TRUE(askAndWait(1));
    Frame();
    EXPECT_EQ(ran.load(), 1);
    Loom::QueueOnMainThread([&] { ++ran; }); // the main thread holds the first dispatcher too

    engine::Object::Destroy(&Loom::Current()->GetGameObject());
    Frame(); // its last update runs before the destroy
    EXPECT_EQ(ran.load(), 2);
    Loom::ResetForTesting();
    Loom::Initialize();
    ASSERT_NE(Loom::Current(), nullptr);

    ASSERT_TRUE(askAndWait(2));
    Loom::QueueOnMainThread([&] { ++ran; });
    worker.join();
    Frame();
    EXPECT_EQ(ran.load(), 4);
}

TEST_F(LoomTest, NinthPoolActionWaitsForAFreeSlot) {
    std::mutex m;
    std::condition_variable cv;
    int started = 0, maxRunning = 0, running = 0;
    std::vector<char> release(9, 0);
    bool ninthSawRelease = false, ninthReturnedAfterRelease = false;
    auto longAction = [&](int index) {
        return [&, index] {
            std::unique_lock lock(m);
            ++started;
            ++running;
            maxRunning = std::max(maxRunning, running);
            if (index == 8) ninthSawRelease = release[0];
            cv.notify_all();
            cv.wait_for(lock, 10s, [&] { return release[index]; });
            --running;
        };
    };
    for (int i = 0; i < 8; ++i)
        Loom::RunAsync(longAction(i));
    {
        std::unique_lock lock(m);
        EXPECT_TRUE(cv.wait_for(lock, 10s, [&] { return started == 8; }));
    }
    EXPECT_EQ(Loom::numThreads.load(), 8);
    std::thread ninthCaller([&] {
        Loom::RunAsync(longAction(8));
        std::lock_guard lock(m);
        ninthReturnedAfterRelease = release[0];
    });
    {
        std::lock_guard lock(m);
        release[0] = 1;
    }
    cv.notify_all();
    {
        std::unique_lock lock(m);
        EXPECT_TRUE(cv.wait_for(lock, 10s, [&] { return started == 9; }));
        std::fill(release.begin(), release.end(), 1);
    }
    cv.notify_all();
    ninthCaller.join();
    // The actions use this test's locals: let every one of them end first.
    ASSERT_TRUE(WaitUntil([] { return Loom::numThreads.load() == 0; }));
    EXPECT_TRUE(ninthSawRelease);
    EXPECT_TRUE(ninthReturnedAfterRelease);
    EXPECT_LE(maxRunning, 8);
}

TEST_F(LoomTest, FailingPoolActionFreesItsSlotAndLogsNothing) {
    for (int i = 0; i < 20; ++i)
        Loom::RunAsync([] { throw std::runtime_error("pool failure"); });
    Loom::RunAsync(Loom::Action{});
    EXPECT_TRUE(WaitUntil([] { return Loom::numThreads.load() == 0; }));
    EXPECT_EQ(log.Count(engine::LogType::Exception), 0);
}

TEST_F(LoomTest, PoolActionCanHandWorkBackToTheMainThread) {
    Loom::Initialize();
    std::atomic<bool> queued{false};
    bool ran = false;
    Loom::RunAsync([&] {
        Loom::QueueOnMainThread([&] { ran = true; });
        queued = true;
    });
    ASSERT_TRUE(WaitUntil([] { return Loom::numThreads.load() == 0; }));
    EXPECT_TRUE(queued.load());
    Frame();
    EXPECT_TRUE(ran);
}

TEST_F(LoomTest, RunAsyncKeepsWorkingWithoutADispatcher) {
    Loom::Initialize();
    engine::Object::Destroy(&Loom::Current()->GetGameObject());
    Frame();
    std::atomic<bool> ran{false};
    Loom::RunAsync([&] { ran = true; });
    EXPECT_TRUE(WaitUntil([] { return Loom::numThreads.load() == 0; }));
    EXPECT_TRUE(ran.load());
}

} // namespace

TEST(LoomEditMode, InitializeWhileNotPlayingCreatesNothingAndLeavesTheFlagUnset) {
    Loom::ResetForTesting();
    ASSERT_FALSE(engine::Application::isPlaying());
    Loom::Initialize();
    EXPECT_EQ(Loom::Current(), nullptr);
    Loom::QueueOnMainThread([] {}); // dropped, nothing to queue on
    engine::Engine engine;
    Loom::Initialize();
    EXPECT_NE(Loom::Current(), nullptr);
}
