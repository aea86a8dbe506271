// The thread-pool download handler's bounds: redirects, stalls, cancel against a new operation
// over the same records, and how often it logs failed attempts.
#include "engine/Debug.h"
#include "engine/Engine.h"
#include "tests/transfer/FaultServer.h"
#include "tests/transfer/LoopbackServer.h"
#include "tests/transfer/TransferFixture.h"
#include "transfer/DownloadAsyncOperation.h"
#include "transfer/HttpWebRequestHandler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace {

using namespace transfertest;
using Tolvik::DownloadAsyncOperation;
using Tolvik::DownloadInfo;
using Tolvik::DownloadState;
using Tolvik::HttpWebRequestHandler;

// Members are built in the order they are declared and destroyed in reverse, so the engine ends
// while the server and the folder still exist.
class ThreadPoolHandlerTest : public ::testing::Test {
protected:
    TempFolder writable;
    FaultServer server;
    // The lambda reads writable, which is declared earlier and therefore already built.
    engine::Engine eng{[this] {
        engine::Engine::Config c;
        c.persistentDataPath = writable.Str();
        return c;
    }()};
    engine::LogCapture log;

    // The same size goes to the server's file and to the record's total, so a finished download
    // can be checked as currentSize == totalSize.
    std::shared_ptr<DownloadInfo> Record(const std::string& name, size_t size) {
        server.SetFile(name, RandomBytes(size, 99));
        return std::make_shared<DownloadInfo>(name, server.Url(name), writable / name,
                                              static_cast<int64_t>(size));
    }
    // Waits on the handler's own future without running frames. The time bound turns a hung task
    // into a failed test.
    static bool Ended(const HttpWebRequestHandler& h, int seconds = 20) {
        return h.task().wait_for(std::chrono::seconds(seconds)) == std::future_status::ready;
    }
};

TEST_F(ThreadPoolHandlerTest, RedirectsAreFollowedUpToTheLimitAndALoopEndsInError) {
    auto once = Record("once", 5000);
    server.QueueFaults("once", {Fault::RedirectOnce});
    HttpWebRequestHandler a;
    a.setInfo(once);
    a.Start();
    ASSERT_TRUE(Ended(a));
    EXPECT_EQ(a.state(), DownloadState::done);

    auto loop = Record("loop", 5000);
    // The queue has to outlast the redirect limit. If it ran dry first, an ordinary answer would
    // end the loop.
    server.QueueFaults("loop", std::vector<Fault>(200, Fault::RedirectLoop));
    HttpWebRequestHandler b;
    b.setInfo(loop);
    b.Start();
    ASSERT_TRUE(Ended(b));
    EXPECT_EQ(b.state(), DownloadState::error);
    // The first request is not itself a redirect, so a limit of n gives n + 1 requests.
    EXPECT_EQ(server.RequestsFor("loop").size(),
              static_cast<size_t>(HttpWebRequestHandler::kRedirectLimit) + 1);
}

TEST_F(ThreadPoolHandlerTest, AStallAfterTheHeadersEndsTheAttemptInErrorAtTheStallLimit) {
    // The default is read from a fresh handler, because the one under test gets one second to keep
    // the run short.
    EXPECT_EQ(HttpWebRequestHandler().stallLimit, std::chrono::seconds(300));
    auto info = Record("stall", 5000);
    server.QueueFaults("stall", {Fault::StallAfterHeaders});
    HttpWebRequestHandler h;
    h.stallLimit = std::chrono::seconds(1);
    h.setInfo(info);
    h.Start();
    ASSERT_TRUE(Ended(h, 15)) << "the stalled attempt holds its pool thread";
    EXPECT_EQ(h.state(), DownloadState::error);
    EXPECT_EQ(info->currentSize, 0);
    server.EndStalls();
}

// Holds the first chunk write of the tasks until the test lets it go, as a slow flash would.
struct SlowWriter {
    std::mutex mutex;
    std::condition_variable changed;
    bool reached = false, open = false;
    int calls = 0;

    void Install() {
        // The hook is static and shared by the handlers of both operations. It captures this, so
        // the destructor has to clear it.
        HttpWebRequestHandler::beforeChunkWrite = [this] {
            std::unique_lock lock(mutex);
            // Later calls pass straight through, so the second operation's writes are not held.
            if (calls++ != 0) return;
            reached = true;
            changed.notify_all();
            // Waiting releases the mutex, which lets Reached and Open take it meanwhile.
            changed.wait_for(lock, std::chrono::seconds(10), [this] { return open; });
        };
    }
    bool Reached() {
        std::lock_guard lock(mutex);
        return reached;
    }
    void Open() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
    ~SlowWriter() {
        // A failed ASSERT leaves the test before its own Open, so the release is repeated here.
        Open();
        HttpWebRequestHandler::beforeChunkWrite = nullptr;
    }
};

TEST_F(ThreadPoolHandlerTest, AfterCancelANewOperationOverTheSameRecordsSeesOnlyItsOwnBytes) {
    const std::string name = "shared.bin";
    auto info = Record(name, 3 * 1048576 + 4321);
    SlowWriter writer;
    writer.Install();
    auto first = DownloadAsyncOperation::Start<HttpWebRequestHandler>({info}, 1);
    // Keeps the cancelled handler reachable, so its task can be awaited after Cancel.
    auto old = std::dynamic_pointer_cast<HttpWebRequestHandler>(first->downloadHandles()->at(0));
    first->isDone();
    ASSERT_TRUE(RunFramesWithin(eng, [&] { return writer.Reached(); })) << "the first chunk never came";

    first->Cancel();
    // The caller reuses its records at once.
    info->url = server.Url(name);
    info->path = writable / name;
    auto second = DownloadAsyncOperation::Start<HttpWebRequestHandler>({info}, 1);
    // The held write is released after the second operation has started, so the old task wakes up
    // with the record already in new hands.
    writer.Open();
    ASSERT_TRUE(Ended(*old));
    // No frame has run since second was started, so a nonzero count points to the old task.
    EXPECT_EQ(info->currentSize, 0) << "the cancelled task counted a chunk into the new operation's record";

    ASSERT_TRUE(RunFramesWithin(eng, [&] { return second->isDone(); }));
    EXPECT_TRUE(ReadFile(info->path) == server.Content(name)) << "the file differs from the server's";
    EXPECT_EQ(info->currentSize, info->totalSize);
}

TEST_F(ThreadPoolHandlerTest, RepeatedFailuresAreLoggedOncePerSecondAtMost) {
    auto info = Record("fails", 1000);
    server.QueueFaults("fails", std::vector<Fault>(1000, Fault::ServerError));
    auto start = std::chrono::steady_clock::now();
    auto op = DownloadAsyncOperation::Start<HttpWebRequestHandler>({info}, 1);
    ASSERT_TRUE(RunFramesWithin(eng, [&] {
        op->isDone();
        // Twenty-five failures come quickly enough that one line per failure would break the limit
        // below.
        return server.RequestsFor("fails").size() >= 25;
    }));
    op->Cancel();
    // The clock starts before the operation and stops after Cancel, so the measured span covers
    // the whole time in which lines could be logged.
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int lines = log.Count(engine::LogType::Error) + log.Count(engine::LogType::Exception);
    EXPECT_GE(lines, 1);
    // One line for the first failure plus one per full second: a run of 2.5 s may log 1 + 2 = 3.
    EXPECT_LE(lines, 1 + static_cast<int>(seconds)) << "after " << seconds << " s";
}

} // namespace
