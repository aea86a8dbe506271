/*
 * These tests queue small work items on a thread pool and watch them through shared counters
 * guarded by a mutex or an atomic. The test thread blocks until the expected count is reached,
 * with a time limit so that a stuck pool fails the test instead of hanging it.
 */
#include "engine/ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>

#include "engine/Debug.h"

namespace {

using namespace std::chrono_literals;

// Counts finished work items; waits are bounded.
struct Done {
    std::mutex mutex;
    std::condition_variable cv;
    int count = 0;
    void Add() {
        std::lock_guard lock(mutex);
        ++count;
        cv.notify_all();
    }
    bool WaitFor(int n) {
        std::unique_lock lock(mutex);
        // The predicate is checked before sleeping, so items finished before the wait began are
        // not missed. On timeout it returns false.
        return cv.wait_for(lock, 10s, [&] { return count >= n; });
    }
};

TEST(ThreadPoolTest, RunsEveryItemOnWorkerThreads) {
    engine::ThreadPool pool(4);
    EXPECT_EQ(pool.ThreadCount(), 4u);
    Done done;
    std::mutex idsMutex;
    std::set<std::thread::id> ids;
    for (int i = 0; i < 100; ++i)
        pool.Queue([&] {
            {
                std::lock_guard lock(idsMutex);
                ids.insert(std::this_thread::get_id());
            }
            done.Add();
        });
    ASSERT_TRUE(done.WaitFor(100));
    std::lock_guard lock(idsMutex);
    EXPECT_EQ(ids.count(std::this_thread::get_id()), 0u);
    // An upper bound only, since a quick worker may take several items and leave another with
    // none.
    EXPECT_LE(ids.size(), 4u);
}

TEST(ThreadPoolTest, RunsItemsConcurrentlyUpToItsThreadCount) {
    engine::ThreadPool pool(3);
    std::mutex mutex;
    std::condition_variable cv;
    int inside = 0;
    bool release = false;
    Done done;
    for (int i = 0; i < 3; ++i)
        pool.Queue([&] {
            std::unique_lock lock(mutex);
            ++inside;
            cv.notify_all();
            // Each item stays here until released, so inside can reach 3 only if three workers are
            // running items at the same moment.
            cv.wait_for(lock, 10s, [&] { return release; });
            lock.unlock();
            done.Add();
        });
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(cv.wait_for(lock, 10s, [&] { return inside == 3; }));
        release = true;
    }
    cv.notify_all();
    EXPECT_TRUE(done.WaitFor(3));
}

TEST(ThreadPoolTest, ExceptionIsLoggedAndTheWorkerGoesOn) {
    engine::LogCapture log;
    // With a single worker, the second item can run only if that thread survived the first one's
    // exception. It also means the exception has been dealt with before Done is signalled.
    engine::ThreadPool pool(1);
    Done done;
    pool.Queue([] { throw std::runtime_error("work failed"); });
    pool.Queue([&] { done.Add(); });
    ASSERT_TRUE(done.WaitFor(1));
    EXPECT_EQ(log.Count(engine::LogType::Exception, "work failed"), 1);
}

TEST(ThreadPoolTest, DestructorRunsWhatIsStillQueued) {
    // Declared outside the block so that it outlives the pool, whose destructor must finish the
    // remaining items before it returns.
    std::atomic<int> ran{0};
    {
        engine::ThreadPool pool(1);
        for (int i = 0; i < 50; ++i)
            pool.Queue([&] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 50);
}

TEST(ThreadPoolTest, WorkCanQueueMoreWork) {
    engine::ThreadPool pool(2);
    Done done;
    // The inner Queue call comes from a worker thread, so it would deadlock if items ran under a
    // lock that Queue also takes.
    pool.Queue([&] { pool.Queue([&] { done.Add(); }); });
    EXPECT_TRUE(done.WaitFor(1));
}

TEST(ThreadPoolTest, SharedPoolHasAtLeastEightWorkers) {
    EXPECT_GE(engine::ThreadPool::Shared().ThreadCount(), 8u);
}

} // namespace
