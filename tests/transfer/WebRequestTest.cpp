/*
 * Tests the engine's WebRequest directly: the order in which it calls its handler and listeners,
 * and the result it reports for each way a request can end. A test sets the handler, listeners and
 * limits first, calls SendWebRequest once, and runs frames until isDone. The answer's bytes go to
 * the download handler, while status, headers and error text are read from the request afterwards.
 * Events and bodies are collected in locals of the test, so those have to outlive the request.
 */
#include "engine/WebRequest.h"

#include "engine/Engine.h"
#include "tests/transfer/LoopbackServer.h"
#include "tests/transfer/TransferFixture.h"

#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace transfertest;
using engine::WebRequest;
using engine::WebRequestResult;

// Records the order in which a request's handler and listeners are called.
struct Recording : engine::DownloadHandler {
    std::vector<std::string>* events;
    // Points at the test's own shared_ptr instead of holding a copy. The request owns its handler,
    // so a copy here would form a cycle and neither would be freed.
    std::shared_ptr<WebRequest>* request;
    std::string body;
    uint64_t announced = 0;
    // The 1000 given to the base class is the most that one ReceiveData call may deliver, which
    // the length check below relies on.
    Recording(std::vector<std::string>* e, std::shared_ptr<WebRequest>* r)
        : engine::DownloadHandler(1000), events(e), request(r) {}
    bool ReceiveData(const uint8_t* data, int length) override {
        // A run of chunks is noted once. The 5000 bytes need at least five calls, and the exact
        // number may vary, so the expected order must not depend on it.
        if (events->empty() || events->back() != "chunk") events->push_back("chunk");
        EXPECT_LE(length, 1000);
        EXPECT_EQ((*request)->responseCode(), 200) << "the status is known before the first chunk";
        body.append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
        return true;
    }
    void ReceiveContentLengthHeader(uint64_t n) override { announced = n; }
    void CompleteContent() override {
        // Overriding replaces the base version, so it is called explicitly before the event is
        // noted.
        DownloadHandler::CompleteContent();
        events->push_back("complete");
    }
};

class WebRequestTest : public ::testing::Test {
protected:
    LoopbackServer server;
    engine::Engine eng;
};

TEST_F(WebRequestTest, GetDeliversHeadersThenChunksThenCompletion) {
    server.AddFile("a", Pattern(5000));
    std::vector<std::string> events;
    auto request = WebRequest::Get(server.FileUrl("a"));
    auto handler = std::make_shared<Recording>(&events, &request);
    request->downloadHandler = handler;
    request->SetHeadersReceivedListener([&] { events.push_back("headers"); });
    request->AddCompletedListener([&] { events.push_back("done"); });
    request->SendWebRequest();
    // A request is good for one send. The second attempt throws and leaves the running exchange
    // undisturbed, as the Success below shows.
    EXPECT_THROW(request->SendWebRequest(), std::logic_error);
    ASSERT_TRUE(RunFramesUntil(eng, [&] { return request->isDone(); }));
    // The handler completes before the completion listeners run, so a listener can already use the
    // full body.
    EXPECT_EQ(events, (std::vector<std::string>{"headers", "chunk", "complete", "done"}));
    EXPECT_EQ(request->result(), WebRequestResult::Success);
    EXPECT_EQ(handler->body, Pattern(5000));
    EXPECT_EQ(handler->announced, 5000u);
    // The name is asked for in lower case, since header lookup ignores case.
    EXPECT_EQ(request->GetResponseHeader("content-type"), "application/octet-stream");
    EXPECT_EQ(request->statusMessage(), "OK");
    int late = 0;
    request->AddCompletedListener([&] { ++late; });
    EXPECT_EQ(late, 1) << "a listener added after the end runs at once";
}

TEST_F(WebRequestTest, HeadPostAndFileUrls) {
    server.AddFile("h", Pattern(777));
    std::string posted;
    server.server.Post("/post", [&](const httplib::Request& req, httplib::Response& res) {
        posted = req.body;
        res.set_content("ok", "text/plain");
    });
    auto head = WebRequest::Head(server.FileUrl("h"));
    auto post = WebRequest::Post(server.Url("/post"), {{"a b", "1&2"}, {"c", "x"}});
    auto buffer = std::make_shared<engine::DownloadHandlerBuffer>();
    post->downloadHandler = buffer;
    TempFolder folder;
    WriteFile(folder.Path() / "f.txt", "from disk");
    // A file URL goes through the same calls and frames as HTTP but needs no server.
    auto file = WebRequest::Get("file://" + (folder / "f.txt"));
    auto fileBuffer = std::make_shared<engine::DownloadHandlerBuffer>();
    file->downloadHandler = fileBuffer;
    for (auto* r : {&head, &post, &file})
        (*r)->SendWebRequest();
    ASSERT_TRUE(RunFramesUntil(eng, [&] { return head->isDone() && post->isDone() && file->isDone(); }));
    EXPECT_EQ(head->result(), WebRequestResult::Success);
    // HEAD announces the length that a GET would have, yet no body byte is counted.
    EXPECT_EQ(head->GetResponseHeader("Content-Length"), "777");
    EXPECT_EQ(head->downloadedBytes(), 0u);
    // Names are escaped as well as values: the space in "a b" becomes %20 and the & in "1&2"
    // becomes %26, leaving the bare & as separator.
    EXPECT_EQ(posted, "a%20b=1%262&c=x");
    EXPECT_EQ(buffer->text(), "ok");
    EXPECT_EQ(file->result(), WebRequestResult::Success);
    EXPECT_EQ(fileBuffer->text(), "from disk");
}

TEST_F(WebRequestTest, ErrorsRefusalsAndAbortsEndTheRequestWithTheirResults) {
    server.AddFile("big", Pattern(3000000), 2000000);
    struct Refuser : engine::DownloadHandler {
        // Returning false stops the transfer. The result then names the handler's refusal,
        // although the server would also cut this file short later.
        bool ReceiveData(const uint8_t*, int) override { return false; }
    };
    auto missing = WebRequest::Get(server.FileUrl("none"));
    auto refused = WebRequest::Get(server.FileUrl("big"));
    refused->downloadHandler = std::make_shared<Refuser>();
    auto aborted = WebRequest::Get(server.FileUrl("big"));
    auto unknown = WebRequest::Get("gopher://127.0.0.1/x");
    for (auto* r : {&missing, &refused, &aborted, &unknown})
        (*r)->SendWebRequest();
    // Aborted right after sending, before any frame has run.
    aborted->Abort();
    ASSERT_TRUE(RunFramesUntil(eng, [&] {
        return missing->isDone() && refused->isDone() && aborted->isDone() && unknown->isDone();
    }));
    // An answer with an error status is a protocol error. The requests that end below without a
    // usable answer are connection errors.
    EXPECT_EQ(missing->result(), WebRequestResult::ProtocolError);
    EXPECT_EQ(missing->responseCode(), 404);
    EXPECT_EQ(refused->result(), WebRequestResult::DataProcessingError);
    EXPECT_EQ(aborted->result(), WebRequestResult::ConnectionError);
    EXPECT_TRUE(aborted->isAborted());
    EXPECT_EQ(aborted->error(), "Request aborted");
    EXPECT_EQ(unknown->result(), WebRequestResult::ConnectionError);
    // Ended requests leave the active list whatever their result, so none is stepped again.
    EXPECT_EQ(WebRequest::ActiveCount(), 0u);
}

TEST_F(WebRequestTest, TheRedirectLimitCountsRedirectsFollowedAndOneMoreIsAConnectionError) {
    server.AddFile("target", "arrived");
    struct Case {
        int limit;
        int redirects;
        bool arrives;
    };
    // The limit counts hops that may be followed. With limit 1 a single redirect arrives, and with
    // two the second is refused; limit 0 still allows a direct answer.
    for (const Case& c :
         {Case{0, 0, true}, Case{0, 1, false}, Case{1, 1, true}, Case{1, 2, false}, Case{32, 3, true}}) {
        SCOPED_TRACE("limit " + std::to_string(c.limit) + ", redirects " + std::to_string(c.redirects));
        auto request = WebRequest::Get(
            c.redirects == 0 ? server.FileUrl("target")
                             : server.Url("/redirect/" + std::to_string(c.redirects) + "/target"));
        auto buffer = std::make_shared<engine::DownloadHandlerBuffer>();
        request->downloadHandler = buffer;
        request->redirectLimit = c.limit;
        request->SendWebRequest();
        ASSERT_TRUE(RunFramesUntil(eng, [&] { return request->isDone(); }));
        if (c.arrives) {
            EXPECT_EQ(request->result(), WebRequestResult::Success);
            EXPECT_EQ(request->responseCode(), 200);
            EXPECT_EQ(buffer->text(), "arrived");
        } else {
            EXPECT_EQ(request->result(), WebRequestResult::ConnectionError);
            // The refused hop did bring a valid redirect answer, so the error text is what
            // separates this case from a failed connection.
            EXPECT_EQ(request->error(), "Redirect limit exceeded");
            EXPECT_TRUE(buffer->data().empty()) << "the redirect's own body is not handed over as the answer";
        }
    }
}

TEST_F(WebRequestTest, ATimeOutEndsAStalledRequest) {
    // The server's handler may still be running (or not yet started) when the test body ends, so
    // what it waits on is shared with it rather than living on this stack.
    struct Gate {
        std::mutex m;
        std::condition_variable cv;
        bool open = false;
    };
    auto gate = std::make_shared<Gate>();
    server.server.Get("/stall", [gate](const httplib::Request&, httplib::Response& res) {
        std::unique_lock lock(gate->m);
        gate->cv.wait_for(lock, std::chrono::seconds(10), [&] { return gate->open; });
        res.set_content("late", "text/plain");
    });
    auto request = WebRequest::Get(server.Url("/stall"));
    // Far below the ten seconds of the gate, so the client's limit ends the request first.
    request->timeout = 0.2;
    request->SendWebRequest();
    // The outcome is stored and asserted later. A failed ASSERT here would return before the gate
    // is opened and leave the handler waiting.
    bool ended = RunFramesUntil(
        eng, [&] { return request->isDone(); }, 500);
    {
        std::lock_guard lock(gate->m);
        gate->open = true;
    }
    gate->cv.notify_all();
    ASSERT_TRUE(ended);
    EXPECT_TRUE(request->isTimedOut());
    // The connection was made and only the answer is overdue, so the connect time-out must stay
    // unset.
    EXPECT_FALSE(request->isConnectTimedOut());
    EXPECT_EQ(request->error(), "Request timeout");
}

} // namespace
