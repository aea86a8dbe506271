// Both download handler kinds against a server that answers wrongly on purpose: an answer is
// written only when it is the record's file from the byte asked for, so every download ends either
// done with the server's exact bytes or not done.
#include "engine/Debug.h"
#include "engine/Engine.h"
#include "tests/transfer/FaultServer.h"
#include "tests/transfer/LoopbackServer.h"
#include "tests/transfer/TransferFixture.h"
#include "transfer/DownloadAsyncOperation.h"
#include "transfer/EngineWebRequestHandler.h"
#include "transfer/HttpWebRequestHandler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace transfertest;
using Tolvik::DownloadAsyncOperation;
using Tolvik::DownloadInfo;
using Tolvik::DownloadState;
using Records = std::vector<std::shared_ptr<DownloadInfo>>;

// Gives the fault names that SCOPED_TRACE prints when a case fails. The switch has no default, so
// a compiler that warns about unhandled enumerators can point at a newly added fault.
const char* FaultName(Fault f) {
    switch (f) {
    case Fault::None:
        return "none";
    case Fault::RangeShifted:
        return "range shifted";
    case Fault::WrongTotal:
        return "wrong total";
    case Fault::NoLocation300:
        return "300 without Location";
    case Fault::Change:
        return "changed file";
    case Fault::ChangeIgnoringIfRange:
        return "changed file, If-Range ignored";
    case Fault::ChangeShorter:
        return "shorter file";
    case Fault::IgnoreRange:
        return "range ignored";
    case Fault::CutBody:
        return "cut body";
    case Fault::StallAfterHeaders:
        return "stall";
    case Fault::StallMidBody:
        return "stall in the body";
    case Fault::Unasked206:
        return "206 unasked";
    case Fault::RedirectOnce:
        return "one redirect";
    case Fault::RedirectLoop:
        return "redirect loop";
    case Fault::ServerError:
        return "500";
    case Fault::LongerBody:
        return "longer body";
    case Fault::OtherSuccess:
        return "203";
    }
    // Reached only for a value without a case above.
    return "?";
}

template <class Handler>
class DownloadFaultTest : public ::testing::Test {
protected:
    // Declared first because the initializer of eng reads it through the captured this.
    TempFolder writable;
    FaultServer server; // outlives the engine, whose transfers end first
    engine::Engine eng{[this] {
        engine::Engine::Config c;
        c.persistentDataPath = writable.Str();
        return c;
    }()};
    engine::LogCapture log;

    // The same seed gives the same bytes on each run. A fault may replace the served file later,
    // so tests compare with server.Content(name) and not with what was generated here.
    std::shared_ptr<DownloadInfo> Record(const std::string& name, size_t size, uint64_t seed) {
        server.SetFile(name, RandomBytes(size, seed));
        return std::make_shared<DownloadInfo>(name, server.Url(name), writable / ("dl/" + name),
                                              static_cast<int64_t>(size));
    }
    // Polls until the operation is done or `name` has been asked for `most` times.
    bool PollUntilDoneOr(DownloadAsyncOperation& op, const std::string& name, size_t most) {
        // isDone() comes first in the condition, so each look also polls the operation and failed
        // handlers are retried. The request count bounds a download that can never complete.
        RunFramesWithin(this->eng, [&] { return op.isDone() || server.RequestsFor(name).size() >= most; });
        // Lets the last attempt end (so no task outlives the test's look at the file).
        RunFramesWithin(this->eng, [&] {
            // Dereferences the handler list, so the operation must not have been cancelled before
            // this is called.
            for (const auto& h : *op.downloadHandles())
                if (h->state() == DownloadState::downloading) return op.isDone();
            return true;
        });
        return op.isDone();
    }
};

using HandlerKinds = ::testing::Types<Tolvik::EngineWebRequestHandler, Tolvik::HttpWebRequestHandler>;
// Each TYPED_TEST below runs once per handler kind, with TypeParam as the kind, so both are held
// to the same results.
TYPED_TEST_SUITE(DownloadFaultTest, HandlerKinds);

TYPED_TEST(DownloadFaultTest, OnlyTheRecordsFileFromTheByteAskedForIsWritten) {
    struct Case {
        std::vector<Fault> faults; // of the first requests; the rest are answered soundly
        bool completes;
    };
    // Most cases begin with a cut body, because that leaves a partial file and makes the second
    // request a resume, which is where the second fault applies. With CutBody and RangeShifted,
    // request 1 breaks off, request 2 is answered from the wrong byte and must be refused, and
    // request 3 is sound. In the one case that does not complete, the new file is shorter than the
    // record's size, so that size cannot be reached.
    const std::vector<Case> cases = {
        {{Fault::CutBody, Fault::RangeShifted}, true},
        {{Fault::RangeShifted}, true}, // a 206 from a later byte to a request from byte 0
        {{Fault::CutBody, Fault::WrongTotal}, true},
        {{Fault::NoLocation300}, true},
        {{Fault::CutBody, Fault::NoLocation300}, true},
        {{Fault::CutBody, Fault::OtherSuccess}, true},
        {{Fault::CutBody, Fault::LongerBody}, true},
        {{Fault::CutBody, Fault::IgnoreRange}, true},
        {{Fault::CutBody, Fault::Change}, true}, // If-Range brings the new file back whole
        {{Fault::CutBody, Fault::ChangeIgnoringIfRange}, true},
        {{Fault::CutBody, Fault::ChangeShorter}, false},
        {{Fault::Unasked206}, true},
    };
    int index = 0;
    for (const Case& c : cases) {
        std::string trace;
        for (Fault f : c.faults)
            trace += std::string(FaultName(f)) + "; ";
        SCOPED_TRACE(trace);
        const std::string name = "case" + std::to_string(index++);
        // index was already raised in the line above, so case0 is built with 1: 150000 + 1237 =
        // 151237 bytes and seed 1. Each case thus has its own size and content.
        auto info =
            this->Record(name, 150000 + static_cast<size_t>(index) * 1237, static_cast<uint64_t>(index));
        this->server.QueueFaults(name, c.faults);
        auto op = DownloadAsyncOperation::template Start<TypeParam>({info}, 1);
        // Eight requests are ample for the cases that complete, as no fault list is longer than
        // two. The shorter file uses them up.
        bool done = this->PollUntilDoneOr(*op, name, 8);
        EXPECT_EQ(done, c.completes);
        if (done) {
            // Compared inside EXPECT_TRUE so that a failure does not print two bodies of some 150
            // KB each.
            EXPECT_TRUE(ReadFile(info->path) == this->server.Content(name)) << "the file differs";
        }
        EXPECT_LE(info->currentSize.load(), info->totalSize.load());
        // Ends the retries of a case that did not complete before the next one starts.
        op->Cancel();
    }
}

TYPED_TEST(DownloadFaultTest, AResumeSendsTheFirstAnswersValidatorAsIfRange) {
    struct Case {
        bool etag, weak;
        bool lastModified; // the validator expected is Last-Modified
    };
    // HTTP allows only a strong ETag in If-Range, so a weak one has to give way to Last-Modified,
    // just as when there is no ETag at all.
    for (const Case& c : {Case{true, false, false}, Case{true, true, true}, Case{false, false, true}}) {
        SCOPED_TRACE(std::string(c.etag ? (c.weak ? "weak ETag" : "ETag") : "no ETag"));
        const std::string name = std::string("v") + (c.etag ? "e" : "") + (c.weak ? "w" : "");
        this->server.SetValidators(c.etag, c.weak);
        auto info = this->Record(name, 99991, 77);
        this->server.QueueFaults(name, {Fault::CutBody});
        auto op = DownloadAsyncOperation::template Start<TypeParam>({info}, 1);
        ASSERT_TRUE(this->PollUntilDoneOr(*op, name, 6));
        auto seen = this->server.RequestsFor(name);
        // One cut answer and one resume. A third request would mean that the resume had been
        // refused.
        ASSERT_EQ(seen.size(), 2u);
        // Before the first answer there is no validator to send.
        EXPECT_EQ(seen[0].ifRange, "");
        // HTTP dates end in GMT, which is enough to tell Last-Modified from the ETag "v1".
        if (c.lastModified)
            EXPECT_NE(seen[1].ifRange.find("GMT"), std::string::npos) << seen[1].ifRange;
        else
            EXPECT_EQ(seen[1].ifRange, "\"v1\"");
    }
    this->server.SetValidators(true, false);
}

TYPED_TEST(DownloadFaultTest, RecordsThatShareOnePathAreRefusedBeforeAnyFileIsTouched) {
    auto a = this->Record("same", 100, 1);
    // The path has the form dl/same/../same, which equals dl/same only once it is normalized, so
    // comparing the plain strings would miss the clash.
    auto b = std::make_shared<DownloadInfo>("other", this->server.Url("same"),
                                            a->path + "/../" + fs::path(a->path).filename().string(), 100);
    // Start deletes old files at its targets, so this content survives only if the paths are
    // checked before the first deletion.
    WriteFile(a->path, "kept");
    EXPECT_THROW(DownloadAsyncOperation::template Start<TypeParam>({a, b}, 2), std::invalid_argument);
    // The very same record listed twice is refused as well, not just two records with one path.
    EXPECT_THROW(DownloadAsyncOperation::template Start<TypeParam>({a, a}, 2), std::invalid_argument);
    EXPECT_EQ(ReadFile(a->path), "kept");
}

// A fixed-seed run of many downloads, each answered by a random mix of faults.
TYPED_TEST(DownloadFaultTest, ARandomizedRunEndsEveryDownloadDoneAndExactOrNotDone) {
    std::mt19937_64 rng(20270103);
    std::mutex rngMutex;
    // CutBody is listed twice and so is drawn twice as often as the others, 2 times in 14.
    // ChangeShorter is missing because the chooser draws it separately.
    const std::vector<Fault> kinds = {Fault::RangeShifted,
                                      Fault::WrongTotal,
                                      Fault::NoLocation300,
                                      Fault::Change,
                                      Fault::ChangeIgnoringIfRange,
                                      Fault::IgnoreRange,
                                      Fault::CutBody,
                                      Fault::CutBody,
                                      Fault::StallAfterHeaders,
                                      Fault::RedirectOnce,
                                      Fault::RedirectLoop,
                                      Fault::ServerError,
                                      Fault::LongerBody,
                                      Fault::OtherSuccess};
    this->server.SetStall(std::chrono::milliseconds(50));
    this->server.SetChooser([&](const std::string&) {
        // The generator is shared by this chooser, called while requests are being answered, and
        // by the loop below that draws the sizes, so each use holds the mutex.
        std::lock_guard lock(rngMutex);
        // The roll is 0 to 999: 0 to 4 (0.5%) gives a shorter file, 5 to 599 (59.5%) a sound
        // answer, and the remaining 40% one of the listed faults. The shorter file is kept rare
        // since its record can no longer complete, nor can the operation holding it.
        uint64_t roll = rng() % 1000;
        if (roll < 5) return Fault::ChangeShorter;
        if (roll < 600) return Fault::None;
        return kinds[rng() % kinds.size()];
    });
    // 32 operations of 4 records make 128 downloads, above the 100 required at the end.
    constexpr int kOperations = 32;
    constexpr int kRecords = 4;
    int downloads = 0, completed = 0;
    for (int o = 0; o < kOperations; ++o) {
        Records records;
        std::vector<std::string> names;
        for (int r = 0; r < kRecords; ++r) {
            std::string name = "op" + std::to_string(o) + "-" + std::to_string(r);
            size_t size;
            {
                std::lock_guard lock(rngMutex);
                // The 1 + keeps the size between 1 and 300000. A size of 0 would count as unknown
                // and go done without a request.
                size = 1 + static_cast<size_t>(rng() % 300000);
            }
            // The seeds run from 1 to 128 without repeats, so no two records share their content
            // by design.
            records.push_back(this->Record(name, size, static_cast<uint64_t>(o * kRecords + r + 1)));
            names.push_back(name);
        }
        auto op = DownloadAsyncOperation::template Start<TypeParam>(records, 2);
        // A copy of the list, not a reference: Cancel() drops the operation's own list, and the
        // states are read after it.
        auto handlers = *op->downloadHandles();
        auto asked = [&] {
            size_t n = 0;
            for (const auto& name : names)
                n += this->server.RequestsFor(name).size();
            return n;
        };
        // Gives up after 60 requests over the four records together, not 15 for each one.
        RunFramesWithin(
            this->eng, [&] { return op->isDone() || asked() >= 15 * kRecords; }, 20);
        // Stop what still runs, and let it end.
        const bool done = op->isDone();
        op->Cancel();
        // Waits on the handlers directly. After the cancel the operation starts nothing again, so
        // once none is downloading the files no longer change.
        RunFramesWithin(this->eng, [&] {
            for (const auto& h : handlers)
                if (h->state() == DownloadState::downloading) return false;
            return true;
        });
        for (int r = 0; r < kRecords; ++r) {
            ++downloads;
            const bool recordDone = handlers[static_cast<size_t>(r)]->state() == DownloadState::done;
            // A done operation requires each of its records to be done. The reverse does not hold:
            // an operation that was given up may have finished some records, and their files are
            // compared too.
            if (done) {
                EXPECT_TRUE(recordDone);
            }
            if (!recordDone) continue;
            ++completed;
            EXPECT_TRUE(ReadFile(records[static_cast<size_t>(r)]->path) ==
                        this->server.Content(names[static_cast<size_t>(r)]))
                << names[static_cast<size_t>(r)] << " is done with bytes that are not the server's";
        }
    }
    this->RecordProperty("downloads", downloads);
    this->RecordProperty("completed", completed);
    EXPECT_GE(downloads, 100);
    // Keeps the run from passing emptily, as a record that is not done skips the comparison. Of
    // 128 downloads at least 64 must have completed.
    EXPECT_GE(completed, downloads / 2) << "too few downloads completed to show anything";
}

} // namespace
