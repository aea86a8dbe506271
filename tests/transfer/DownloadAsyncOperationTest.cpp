/*
 * Drives download operations against a loopback HTTP server and checks handler states, the files
 * on disk, the Range headers received and how often completion is raised. Most tests build
 * records, start an operation with a parallel limit and advance it through isDone(), which is a
 * poll with side effects and not a plain query. Transfers of the engine handler progress while
 * RunFramesUntil runs frames, so the number and order of polls and frames is part of what is
 * asserted. The last three tests use the thread-pool handler, two of them without an operation,
 * and wait on its task instead of running frames.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "tests/transfer/LoopbackServer.h"
#include "tests/transfer/TransferFixture.h"
#include "transfer/DownloadAsyncOperation.h"
#include "transfer/EngineWebRequestHandler.h"
#include "transfer/HttpWebRequestHandler.h"

namespace {

using namespace transfertest;
using Tolvik::DownloadAsyncOperation;
using Tolvik::DownloadInfo;
using Tolvik::DownloadState;
using Tolvik::EngineWebRequestHandler;
using Tolvik::HttpWebRequestHandler;
using Records = std::vector<std::shared_ptr<DownloadInfo>>;

// Points the engine's persistent data path at the temp folder, which is where a record built from
// a URL alone puts its file.
engine::Engine::Config ConfigWith(const TempFolder& writable) {
    engine::Engine::Config c;
    c.persistentDataPath = writable.Str();
    return c;
}

class DownloadTest : public ::testing::Test {
protected:
    // Must stay above eng: members are constructed in declaration order and eng's initializer
    // reads this folder. Destruction runs in reverse, so the folder also outlasts the engine and
    // the server.
    TempFolder writable;
    LoopbackServer server; // outlives the engine, whose transfers end first
    engine::Engine eng{ConfigWith(writable)};
    engine::LogCapture log;

    // Serves the content before it builds the record, and takes totalSize from that same content,
    // so a sound transfer ends with currentSize equal to totalSize.
    std::shared_ptr<DownloadInfo> Record(const std::string& name, const std::string& content) {
        server.AddFile(name, content);
        return std::make_shared<DownloadInfo>(name, server.FileUrl(name), writable / ("dl/" + name),
                                              static_cast<int64_t>(content.size()));
    }
    // Reads the states without polling, so it can be called between two polls without moving
    // anything on. It dereferences downloadHandles(), which is null after Cancel(), so it is for
    // operations that have not been cancelled.
    static std::vector<DownloadState> States(DownloadAsyncOperation& op) {
        std::vector<DownloadState> out;
        for (const auto& h : *op.downloadHandles())
            out.push_back(h->state());
        return out;
    }
};

TEST_F(DownloadTest, RecordsTakeTheirNameFromTheUrlAndLandInTheWritableFolder) {
    DownloadInfo a("http://host/dir/pack.zip");
    EXPECT_EQ(a.name, "pack.zip");
    EXPECT_EQ(a.path, (writable.Path() / "pack.zip").string());
    EXPECT_EQ(a.totalSize, 0);
    EXPECT_EQ(a.currentSize, 0);
    // With two arguments the first is the URL and the second the target path. A URL without a
    // slash has no last segment to cut out, so the whole of it becomes the name.
    DownloadInfo b("noslash", "/tmp/x");
    EXPECT_EQ(b.name, "noslash");
    EXPECT_EQ(b.path, "/tmp/x");
    DownloadInfo c("n", "http://h/u", "/p", 77);
    EXPECT_EQ(c.name, "n");
    EXPECT_EQ(c.totalSize, 77);
}

TEST_F(DownloadTest, OneFileDownloadsWithTheBootSceneSequenceAndCompletesOnce) {
    const std::string content = Pattern(300000);
    server.AddFile("hotupdate.zip", content);
    auto info = std::make_shared<DownloadInfo>(server.FileUrl("hotupdate.zip"));
    // The URL-only constructor leaves totalSize at 0, which counts as unknown and would let the
    // record go done without a request, so the size has to be set before Start.
    info->totalSize = static_cast<int64_t>(content.size());
    WriteFile(info->path, "stale");

    auto op = DownloadAsyncOperation::Start<EngineWebRequestHandler>({info}, 1);
    EXPECT_FALSE(fs::exists(info->path)) << "an old file at the target is deleted";
    // Start deletes the old target but starts no handler; the first poll does that.
    EXPECT_EQ(States(*op), std::vector<DownloadState>{DownloadState::none});
    int raised = 0;
    op->completed.Add([&](DownloadAsyncOperation& done) {
        EXPECT_EQ(&done, op.get());
        ++raised;
    });
    // No isDone() has been called yet: the Add above made the poll that started the handler.
    EXPECT_EQ(States(*op), std::vector<DownloadState>{DownloadState::downloading}) << "adding polls once";

    ASSERT_TRUE(RunFramesUntil(eng, [&] { return op->isDone(); }));
    EXPECT_EQ(raised, 1);
    EXPECT_FLOAT_EQ(op->progress(), 1.0f);
    EXPECT_EQ(ReadFile(info->path), content);
    EXPECT_EQ(info->currentSize, info->totalSize);
    // The single entry shows two things: the file was asked for once, and this handler sends a
    // Range header even when it starts from byte 0.
    EXPECT_EQ(server.RangesFor("/files/hotupdate.zip"), std::vector<std::string>{"bytes=0-"});
    EXPECT_TRUE(op->isDone());
    EXPECT_EQ(raised, 1) << "later polls raise nothing";
}

TEST_F(DownloadTest, ALimitOfThreeStartsOneHandlerPerPollAndNeverRestartsAFinishedOne) {
    Records records;
    // Sizes run from 20000 to 20004 and each record gets its own pattern argument, so a body
    // written to the wrong record's file would show up in the comparison at the end.
    for (int i = 0; i < 5; ++i)
        records.push_back(Record("f" + std::to_string(i), Pattern(20000 + i, 'a' + i)));
    auto op = DownloadAsyncOperation::Start<EngineWebRequestHandler>(records, 3);
    using S = DownloadState;
    // A poll starts at most one handler, so after this one a single record is downloading although
    // the limit is three. The two polls further down bring the count to three, and the fourth
    // finds the limit reached and starts none. No frame is run in between, and the expected states
    // count on no transfer ending there.
    EXPECT_FALSE(op->isDone());
    EXPECT_EQ(States(*op), (std::vector<S>{S::downloading, S::none, S::none, S::none, S::none}));
    EXPECT_FALSE(op->isDone());
    EXPECT_FALSE(op->isDone());
    EXPECT_EQ(States(*op),
              (std::vector<S>{S::downloading, S::downloading, S::downloading, S::none, S::none}));
    EXPECT_FALSE(op->isDone());
    EXPECT_EQ(States(*op),
              (std::vector<S>{S::downloading, S::downloading, S::downloading, S::none, S::none}));

    int most = 0;
    ASSERT_TRUE(RunFramesUntil(eng, [&] {
        bool done = op->isDone();
        int n = 0;
        for (S s : States(*op))
            n += s == S::downloading;
        // Sampled right after the poll, the moment at which a new handler may just have been
        // started, so going over the limit would be seen here.
        most = std::max(most, n);
        return done;
    }));
    EXPECT_LE(most, 3);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ReadFile(records[i]->path), Pattern(20000 + i, 'a' + i)) << i;
        // Exactly one request per file shows that a finished handler was not started again while
        // the others were still running.
        EXPECT_EQ(server.RangesFor("/files/f" + std::to_string(i)).size(), 1u) << i;
    }
}

TEST_F(DownloadTest, ABrokenTransferRestartsAtTheNextPollFromTheBytesOnDisk) {
    const std::string content = Pattern(1000);
    // The third argument cuts the body after 400 of the 1000 bytes, which gives the retry a
    // partial file to go on from.
    server.AddFile("cut.bin", content, 400);
    auto info =
        std::make_shared<DownloadInfo>("cut.bin", server.FileUrl("cut.bin"), writable / "cut.bin", 1000);
    auto op = DownloadAsyncOperation::Start<EngineWebRequestHandler>({info}, 1);
    auto handler = op->downloadHandles()->at(0);

    // The state is read before each poll: the poll turns an error back to idle and restarts it.
    ASSERT_TRUE(RunFramesUntil(eng, [&] {
        if (handler->state() == DownloadState::error) return true;
        op->isDone();
        return false;
    })) << "the cut transfer ends in error";
    // The byte count and the file length must agree after a failure, because the next request
    // starts at currentSize and its bytes go behind those already in the file.
    EXPECT_EQ(info->currentSize, 400);
    EXPECT_EQ(fs::file_size(info->path), 400u);

    // One poll does both steps: it turns the error back to idle and then starts the idle handler
    // again, so from outside the state goes straight from error to downloading.
    EXPECT_FALSE(op->isDone());
    EXPECT_EQ(handler->state(), DownloadState::downloading) << "restarted by the same poll that reset it";
    ASSERT_TRUE(RunFramesUntil(eng, [&] { return op->isDone(); }));
    EXPECT_EQ(ReadFile(info->path), content);
    // The second range begins at 400, the length of the partial file, so the first 400 bytes are
    // not fetched twice.
    EXPECT_EQ(server.RangesFor("/files/cut.bin"), (std::vector<std::string>{"bytes=0-", "bytes=400-1000"}));
}

TEST_F(DownloadTest, EdgeListsCompleteAtTheFirstPoll) {
    struct Case {
        const char* what;
        Records records;
        int parallel;
        // In each case the sizes add up to zero, and progress() is then NaN, neither 0 nor 1. Code
        // that displays the value has to allow for that.
        bool nanProgress;
    };
    // Builds a record of size 0 whose file is not served. A request for it would still appear in
    // server.Requests(), which is checked to be empty at the end.
    auto zero = [&](const std::string& n) {
        return std::make_shared<DownloadInfo>(n, server.FileUrl(n), writable / n, 0);
    };
    std::vector<Case> cases;
    cases.push_back({"empty list", {}, 1, true});
    cases.push_back({"sizes unknown", {zero("z0"), zero("z1")}, 1, true});
    cases.push_back({"no parallel transfers, sizes unknown", {zero("z2")}, 0, true});
    for (auto& c : cases) {
        auto op = DownloadAsyncOperation::Start<EngineWebRequestHandler>(c.records, c.parallel);
        int raised = 0;
        // Add already polls, so completion is raised in here and the isDone() below only confirms
        // it. The count must still be 1 after that second poll.
        op->completed.Add([&](DownloadAsyncOperation&) { ++raised; });
        EXPECT_TRUE(op->isDone()) << c.what;
        EXPECT_EQ(raised, 1) << c.what;
        EXPECT_EQ(std::isnan(op->progress()), c.nanProgress) << c.what;
    }
    EXPECT_TRUE(server.Requests().empty()) << "a record of unknown size downloads nothing";
}

TEST_F(DownloadTest, UnknownSizesGoDoneOnePerPollWithoutRequests) {
    auto zero = [&](const std::string& n) {
        return std::make_shared<DownloadInfo>(n, server.FileUrl(n), writable / n, 0);
    };
    // The limit of 5 does not speed this up, since one poll still moves one handler.
    auto op = DownloadAsyncOperation::Start<EngineWebRequestHandler>({zero("a"), zero("b")}, 5);
    // The operation is already done while the second handler is idle, so isDone() does not imply
    // that each handler is done when sizes are unknown. A further poll still moves the remaining
    // handler on.
    EXPECT_TRUE(op->isDone());
    EXPECT_EQ(States(*op), (std::vector<DownloadState>{DownloadState::done, DownloadState::none}));
    EXPECT_TRUE(op->isDone());
    EXPECT_EQ(States(*op), (std::vector<DownloadState>{DownloadState::done, DownloadState::done}));
}

TEST_F(DownloadTest, WithoutParallelTransfersNothingStartsAndKnownSizesNeverComplete) {
    // A negative limit behaves like zero. Unlike the records of unknown size above, this one has 5
    // bytes to fetch, so without a started handler it stays at 0 of 5 and the operation is never
    // done.
    for (int parallel : {0, -2}) {
        auto op =
            DownloadAsyncOperation::Start<EngineWebRequestHandler>({Record("p.bin", "12345")}, parallel);
        for (int i = 0; i < 5; ++i)
            EXPECT_FALSE(op->isDone());
        EXPECT_EQ(States(*op), std::vector<DownloadState>{DownloadState::none});
        EXPECT_FLOAT_EQ(op->progress(), 0.0f);
    }
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(DownloadTest, CompletedAddedAfterCompletionCallsOnlyTheNewHandlerOnce) {
    auto op = DownloadAsyncOperation::Start<EngineWebRequestHandler>({}, 1);
    int first = 0, second = 0;
    // An empty list completes at its first poll, and this Add makes that poll, so first is 1
    // before the second handler is added.
    op->completed.Add([&](DownloadAsyncOperation&) { ++first; });
    // Here the operation is complete already, so only the handler being added is called. Raising
    // the event to all handlers again would leave first at 2.
    int id = op->completed.Add([&](DownloadAsyncOperation&) { ++second; });
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    op->isDone();
    op->completed.Remove(id);
    EXPECT_EQ(first + second, 2);
}

// Component that hosts the waiting routine. resumedAt stays -1 until the routine gets past its
// co_await and then holds the frame number.
class Waiter : public engine::Component {
    ENGINE_OBJECT(Waiter, "Tests.DownloadWaiter", engine::Component)
public:
    int resumedAt = -1;
    // The pointer is taken by value so that the coroutine keeps its own share of the operation
    // while it is suspended.
    engine::Routine Wait(std::shared_ptr<DownloadAsyncOperation> op) {
        co_await op;
        resumedAt = engine::Time::frameCount();
    }
};

TEST_F(DownloadTest, AWaitingRoutineDrivesTheOperationAndResumesInTheFrameItCompletes) {
    const std::string content = Pattern(50000);
    auto info = Record("w.bin", content);
    auto op = DownloadAsyncOperation::Start<EngineWebRequestHandler>({info}, 1);
    int completedAt = -1;
    auto* waiter = engine::GameObject::Create("waiter")->AddComponent<Waiter>();
    waiter->StartRoutine(waiter->Wait(op));
    // Only the routine's wait test polls from here on.
    ASSERT_TRUE(RunFramesUntil(eng, [&] {
        // Reads the record and not the operation, since isDone() here would poll and hide whether
        // the routine drives the transfer by itself. The bytes may arrive before or after the
        // routine's wait test in a frame, hence the allowance of one frame below.
        if (completedAt < 0 && info->currentSize == info->totalSize) completedAt = engine::Time::frameCount();
        return waiter->resumedAt >= 0;
    }));
    EXPECT_EQ(ReadFile(info->path), content);
    EXPECT_GE(waiter->resumedAt, completedAt);
    EXPECT_LE(waiter->resumedAt, completedAt + 1)
        << "resumes in the first frame whose poll finds it complete";

    auto cancelled = DownloadAsyncOperation::Start<EngineWebRequestHandler>({Record("c.bin", "xyz")}, 1);
    cancelled->Cancel();
    auto* other = engine::GameObject::Create("other")->AddComponent<Waiter>();
    // With a cancelled operation the co_await does not suspend past this call: resumedAt is set
    // before any further frame is run.
    other->StartRoutine(other->Wait(cancelled));
    EXPECT_EQ(other->resumedAt, engine::Time::frameCount())
        << "a cancelled operation does not hold the routine";
}

TEST_F(DownloadTest, CancelStopsTransfersDropsHandlersAndRaisesNothing) {
    // Cut short, so the transfer cannot finish before it is cancelled.
    server.AddFile("big.bin", Pattern(4000000), 3000000);
    auto info =
        std::make_shared<DownloadInfo>("big.bin", server.FileUrl("big.bin"), writable / "big.bin", 4000000);
    auto op = DownloadAsyncOperation::Start<EngineWebRequestHandler>({info}, 1);
    int raised = 0;
    op->completed.Add([&](DownloadAsyncOperation&) { ++raised; });
    // Keeps a share of the handler, because Cancel() drops the operation's list and the handler's
    // final state is checked after that.
    auto handler = std::dynamic_pointer_cast<EngineWebRequestHandler>(op->downloadHandles()->at(0));
    ASSERT_TRUE(RunFramesUntil(eng, [&] { return info->currentSize > 0; }));
    float before = op->progress();
    op->Cancel();
    op->Cancel();
    EXPECT_EQ(op->downloadHandles(), nullptr);
    // A cancelled operation also reports done, though completed is not raised. A caller that polls
    // must not read isDone() alone as proof that the files are there.
    EXPECT_TRUE(op->isDone());
    EXPECT_FALSE(op->KeepWaiting());
    // The value from before the cancel is kept, even though the handlers it was computed from have
    // been dropped.
    EXPECT_EQ(op->progress(), before);
    ASSERT_TRUE(RunFramesUntil(eng, [&] { return handler->state() == DownloadState::error; }))
        << "the refused chunk aborts the request and the completion reports an error";
    EXPECT_EQ(raised, 0);
    EXPECT_LT(info->currentSize, 4000000);
}

TEST_F(DownloadTest, HttpErrorsAndUnopenableTargetsEndInErrorAndAreRetried) {
    auto missing = std::make_shared<DownloadInfo>("gone", server.FileUrl("gone"), writable / "gone", 10);
    auto op = DownloadAsyncOperation::Start<EngineWebRequestHandler>({missing}, 1);
    ASSERT_TRUE(RunFramesUntil(eng, [&] {
        op->isDone();
        // Three requests mean the first attempt and at least two retries; the operation sets no
        // end to them by itself here, so the test cancels it.
        return server.RangesFor("/files/gone").size() >= 3;
    }));
    EXPECT_NE(op->downloadHandles()->at(0)->state(), DownloadState::done);
    EXPECT_EQ(missing->currentSize, 0) << "the error page is not written into the file";
    op->Cancel();

    fs::create_directories(writable.Path() / "isafolder");
    auto blocked = Record("blocked", "data");
    // The target is an existing folder, so opening it as a file fails. That happens inside the
    // poll that starts the handler, which is why the error is visible without running a frame.
    blocked->path = (writable.Path() / "isafolder").string();
    auto op2 = DownloadAsyncOperation::Start<EngineWebRequestHandler>({blocked}, 1);
    EXPECT_FALSE(op2->isDone());
    EXPECT_EQ(op2->downloadHandles()->at(0)->state(), DownloadState::error);
    EXPECT_FALSE(op2->isDone());
    // The capture is not cleared after the first half, so a count of exactly 2 also shows that the
    // 404 attempts above logged no exception.
    EXPECT_EQ(log.Count(engine::LogType::Exception), 2) << "each attempt logs through LogException";
    // The file is opened before the request is sent, so a target that cannot be opened causes no
    // traffic.
    EXPECT_TRUE(server.RangesFor("/files/blocked").empty());
}

TEST_F(DownloadTest, OneRedirectIsFollowedAndASecondEndsInError) {
    const std::string content = Pattern(1234);
    server.AddFile("real", content);
    server.server.Get("/r1", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(server.FileUrl("real"));
    });
    // Leads to /r1, which leads on to the real file: two hops for the second record against one
    // for the first.
    server.server.Get(
        "/r2", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect(server.Url("/r1")); });
    auto once = std::make_shared<DownloadInfo>("a", server.Url("/r1"), writable / "a", 1234);
    auto twice = std::make_shared<DownloadInfo>("b", server.Url("/r2"), writable / "b", 1234);
    auto op = DownloadAsyncOperation::Start<EngineWebRequestHandler>({once, twice}, 2);
    auto second = op->downloadHandles()->at(1);
    bool sawError = false;
    RunFramesUntil(eng, [&] {
        // The state is read before the poll, which would reset the error and start the handler
        // again before it could be noticed.
        sawError = sawError || second->state() == DownloadState::error;
        op->isDone();
        return sawError && once->currentSize == 1234;
    });
    EXPECT_EQ(ReadFile(once->path), content);
    EXPECT_TRUE(sawError);
    EXPECT_EQ(twice->currentSize, 0);
    // The second record fails at each attempt, so the operation would go on retrying and never
    // complete.
    op->Cancel();
}

TEST_F(DownloadTest, ThreadPoolHandlerCopiesTheBodyAndResumesWithARange) {
    const std::string content = Pattern(5000);
    server.AddFile("t.bin", content);
    auto info =
        std::make_shared<DownloadInfo>("t.bin", server.FileUrl("t.bin"), writable / "sub/t.bin", 5000);
    HttpWebRequestHandler handler;
    handler.setInfo(info);
    handler.Start();
    EXPECT_EQ(handler.state(), DownloadState::downloading);
    // No frames are needed here, as this handler's work ends with its task and not with an engine
    // update.
    ASSERT_EQ(handler.task().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(handler.state(), DownloadState::done);
    EXPECT_EQ(ReadFile(info->path), content);
    EXPECT_FLOAT_EQ(handler.progress(), 1.0f);

    // Resume: the first 1200 bytes are on disk.
    auto part = std::make_shared<DownloadInfo>("t.bin", server.FileUrl("t.bin"), writable / "part.bin", 5000);
    WriteFile(part->path, content.substr(0, 1200));
    // Must match the length of the file written above: currentSize decides the first byte asked
    // for, here 1200, and the body is added from there.
    part->currentSize = 1200;
    HttpWebRequestHandler resumer;
    resumer.setInfo(part);
    resumer.Start();
    ASSERT_EQ(resumer.task().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(resumer.state(), DownloadState::done);
    EXPECT_EQ(ReadFile(part->path), content);
    // The fresh download carries no Range header, recorded as an empty string, while the engine
    // handler sends bytes=0- in the same situation.
    EXPECT_EQ(server.RangesFor("/files/t.bin"), (std::vector<std::string>{"", "bytes=1200-"}));
}

TEST_F(DownloadTest, ThreadPoolHandlerFailsOnErrorsShortBodiesAndCancel) {
    server.AddFile("short", Pattern(100));
    struct Case {
        std::string what;
        std::string url;
        int64_t total;
        bool cancelFirst;
        bool logs;
    };
    // The first two cases fail with an exception, which is logged. A short body (100 of 1000
    // bytes) and a cancel end in error without one. The cancelled case asks for the file's true
    // size of 100, so nothing but the cancel can make it fail.
    std::vector<Case> cases{
        {"404", server.FileUrl("nothing"), 10, false, true},
        {"not http", "ftp://127.0.0.1/x", 10, false, true},
        {"short body", server.FileUrl("short"), 1000, false, false},
        {"cancelled", server.FileUrl("short"), 100, true, false},
    };
    for (const auto& c : cases) {
        // The counts are per case, so what an earlier case logged has to go first.
        log.Clear();
        auto info =
            std::make_shared<DownloadInfo>("x", c.url, writable / ("hx-" + std::to_string(c.total)), c.total);
        HttpWebRequestHandler handler;
        handler.setInfo(info);
        if (c.cancelFirst) handler.Cancel();
        handler.Start();
        if (c.cancelFirst) handler.Cancel();
        ASSERT_EQ(handler.task().wait_for(std::chrono::seconds(20)), std::future_status::ready) << c.what;
        EXPECT_EQ(handler.state(), DownloadState::error) << c.what;
        EXPECT_EQ(log.Count(engine::LogType::Exception) > 0, c.logs) << c.what;
    }
}

TEST_F(DownloadTest, ThreadPoolHandlersRunUnderTheOperation) {
    Records records{Record("h0", Pattern(3000)), Record("h1", Pattern(4000, 'k'))};
    auto op = DownloadAsyncOperation::Start<HttpWebRequestHandler>(records, 2);
    int raised = 0;
    op->completed.Add([&](DownloadAsyncOperation&) { ++raised; });
    // The Add above polled once and started h0. This second poll starts h1, so both tasks are
    // under way before the loop waits on them.
    op->isDone();
    for (const auto& h : *op->downloadHandles()) {
        auto* http = dynamic_cast<HttpWebRequestHandler*>(h.get());
        ASSERT_EQ(http->task().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    }
    // Both tasks have ended, so a single poll is enough to notice it and raise completion; no
    // frame is run in this test.
    EXPECT_TRUE(op->isDone());
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(ReadFile(records[1]->path), Pattern(4000, 'k'));
}

} // namespace
