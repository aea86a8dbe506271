// What both handler kinds promise about the file on disk: the operation completes only once every
// byte is in a closed file, and a body larger than its record never lands in the file.
#include "engine/Debug.h"
#include "engine/Engine.h"
#include "tests/transfer/LoopbackServer.h"
#include "tests/transfer/TransferFixture.h"
#include "transfer/DownloadAsyncOperation.h"
#include "transfer/EngineWebRequestHandler.h"
#include "transfer/HttpWebRequestHandler.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

using namespace transfertest;
using Tolvik::DownloadAsyncOperation;
using Tolvik::DownloadInfo;
using Tolvik::DownloadState;

template <class Handler>
class DownloadIntegrityTest : public ::testing::Test {
protected:
    TempFolder writable;
    LoopbackServer server; // outlives the engine, whose transfers end first
    engine::Engine eng{[this] {
        engine::Engine::Config c;
        c.persistentDataPath = writable.Str();
        return c;
    }()};
    engine::LogCapture log;

    std::shared_ptr<DownloadInfo> RecordFor(const std::string& name, int64_t totalSize) {
        return std::make_shared<DownloadInfo>(name, server.FileUrl(name), writable / ("dl/" + name),
                                              totalSize);
    }
};

using HandlerKinds = ::testing::Types<Tolvik::EngineWebRequestHandler, Tolvik::HttpWebRequestHandler>;
TYPED_TEST_SUITE(DownloadIntegrityTest, HandlerKinds);

TYPED_TEST(DownloadIntegrityTest, CompletionWaitsUntilTheTransferHasEndedAndTheFileIsWhole) {
    // Small chunks stay in a file's write buffer; the terminating chunk is held back.
    const std::string content = Pattern(1500000);
    auto gate = std::make_shared<Gate>();
    this->server.AddChunkedFile("late.bin", content, 1000, gate);
    auto info = this->RecordFor("late.bin", static_cast<int64_t>(content.size()));
    auto op = DownloadAsyncOperation::template Start<TypeParam>({info}, 1);
    int raised = 0;
    std::string seen;
    op->completed.Add([&](DownloadAsyncOperation&) {
        ++raised;
        seen = ReadFile(info->path);
    });

    ASSERT_TRUE(RunFramesWithin(this->eng, [&] {
        op->isDone();
        return info->currentSize == info->totalSize;
    }));
    for (int i = 0; i < 5; ++i) {
        op->isDone();
        this->eng.RunFrame(0.016f);
    }
    EXPECT_EQ(raised, 0) << "every byte has arrived, but the transfer is still open";
    EXPECT_EQ(op->downloadHandles()->at(0)->state(), DownloadState::downloading);

    gate->Open();
    ASSERT_TRUE(RunFramesWithin(this->eng, [&] { return op->isDone(); }));
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(seen.size(), content.size()) << "the completion handler reads the whole file";
    EXPECT_TRUE(seen == content);
}

TYPED_TEST(DownloadIntegrityTest, ABodyLargerThanItsRecordIsRefusedAndAGoodRetryCompletes) {
    struct Case {
        const char* what;
        bool chunked;
    };
    for (const Case& c : {Case{"with a length", false}, Case{"chunked", true}}) {
        SCOPED_TRACE(c.what);
        const std::string name = std::string("small-record-") + (c.chunked ? "chunked" : "length");
        const std::string wrong = Pattern(1500, 'k');
        if (c.chunked)
            this->server.AddChunkedFile(name, wrong, 400);
        else
            this->server.AddFile(name, wrong);
        auto info = this->RecordFor(name, 1000);
        auto op = DownloadAsyncOperation::template Start<TypeParam>({info}, 1);
        auto handler = op->downloadHandles()->at(0);
        this->log.Clear();

        // The state is read before each poll, which would turn an error back to idle.
        ASSERT_TRUE(RunFramesWithin(this->eng, [&] {
            if (handler->state() == DownloadState::error) return true;
            op->isDone();
            return handler->state() == DownloadState::done;
        }));
        EXPECT_EQ(handler->state(), DownloadState::error) << "the transfer fails instead of ending done";
        EXPECT_EQ(info->currentSize, 0) << "nothing of the refused body stays in the file";
        EXPECT_EQ(fs::file_size(info->path), 0u);
        EXPECT_GE(this->log.Count(engine::LogType::Error), 1);
        EXPECT_LE(op->progress(), 1.0f);

        const std::string right = Pattern(1000, 'r');
        this->server.AddFile(name, right);
        ASSERT_TRUE(RunFramesWithin(this->eng, [&] { return op->isDone(); }));
        EXPECT_EQ(ReadFile(info->path), right);
        EXPECT_FLOAT_EQ(op->progress(), 1.0f);
    }
}

TYPED_TEST(DownloadIntegrityTest, AnEndLostAfterTheLastByteFailsAndTheRetryFinishesWithoutARequest) {
    const std::string content = Pattern(30000);
    this->server.AddChunkedFile("cut-end.bin", content, 1000, nullptr, static_cast<long>(content.size()));
    auto info = this->RecordFor("cut-end.bin", static_cast<int64_t>(content.size()));
    auto op = DownloadAsyncOperation::template Start<TypeParam>({info}, 1);
    auto handler = op->downloadHandles()->at(0);
    // The operation is polled only until it has started the handler: a later poll would restart
    // the failed handler at once (and the restart, with every byte in, ends done), so the failure
    // could slip by between two looks.
    ASSERT_TRUE(RunFramesWithin(this->eng, [&] {
        DownloadState state = handler->state();
        if (state == DownloadState::none) op->isDone();
        return state == DownloadState::error || state == DownloadState::done;
    }));
    EXPECT_EQ(handler->state(), DownloadState::error) << "the body never ended";
    EXPECT_EQ(info->currentSize, info->totalSize);
    ASSERT_TRUE(RunFramesWithin(this->eng, [&] { return op->isDone(); }));
    EXPECT_EQ(ReadFile(info->path), content);
    EXPECT_EQ(this->server.RangesFor("/files/cut-end.bin").size(), 1u) << "nothing was left to ask for";
}

} // namespace
