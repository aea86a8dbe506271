/*
 * Runs the HTTP request wrapper against a loopback server in the same process and checks what its
 * callbacks report. A test starts a Send or DownFile, whose callbacks write into a SendResult or
 * DownResult on the test's stack, then steps engine frames until the call count shows the end.
 * Refusals are checked without running a frame, since they must call back inside the call itself.
 * The base URL and the network reachability are process-wide, so the fixture resets both before
 * and after each of its tests. Slow routes wait on a gate that the test opens late or TearDown
 * opens for it.
 */
#include "transfer/TolvikHttpRequest.h"

#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/WebRequest.h"
#include "luabind/LuaEnvironment.h"
#include "tests/transfer/FaultServer.h"
#include "tests/transfer/LoopbackServer.h"
#include "tests/transfer/TransferFixture.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace transfertest;
using platform::HTTPMethods;
using Tolvik::TolvikHttpRequest;

struct SendResult {
    // Counted rather than flagged, so a second callback for the same request would show.
    int calls = 0;
    bool ok = false;
    std::string text;
};

struct DownResult {
    int completes = 0;
    bool ok = false;
    int code = 0;
    std::string path;
    // One entry per report, in the order fraction, bytes received, total bytes.
    std::vector<std::vector<float>> progress;
};

class HttpRequestTest : public ::testing::Test {
protected:
    TempFolder folder;
    // Holds the slow route's answer until the test lets it go (or the bounded wait ends). Declared
    // before the server, so it outlives the server's handler threads.
    std::mutex gateMutex;
    std::condition_variable gate;
    bool open = false;
    LoopbackServer server;
    // Declared after the server and so destroyed before it: exchanges still open end while the
    // server exists.
    engine::Engine eng;
    engine::LogCapture log;

    void SetUp() override {
        // baseUrl returns the shared string itself. Without the reset, a test that calls
        // Create("") would inherit the base of the test before it.
        TolvikHttpRequest::baseUrl().clear();
        engine::Network::setInternetReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
        server.server.Get("/api/echo", [this](const httplib::Request& req, httplib::Response& res) {
            server.Record(req);
            std::string text;
            // httplib keeps the parameters in a multimap, so the echo lists them by key and not by
            // their order in the query.
            for (const auto& [k, v] : req.params)
                text += k + "=" + v + ";";
            res.set_content("echo:" + text, "text/plain");
        });
        server.server.Post("/api/form", [this](const httplib::Request& req, httplib::Response& res) {
            server.Record(req);
            res.set_content("form:" + req.body, "text/plain");
        });
        server.server.Get("/api/fail", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("server broke", "text/plain");
        });
        server.server.Get("/api/slow", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(gateMutex);
            // The bound frees the handler thread even if nobody opens the gate. The predicate also
            // covers a gate opened before the wait begins.
            gate.wait_for(lock, std::chrono::seconds(10), [this] { return open; });
            res.set_content("late", "text/plain");
        });
    }
    void TearDown() override {
        {
            // The flag changes under the mutex, so a handler between its check and its sleep
            // cannot miss the wake-up. A held handler then returns now instead of using up its ten
            // seconds.
            std::lock_guard lock(gateMutex);
            open = true;
        }
        gate.notify_all();
        TolvikHttpRequest::baseUrl().clear();
        engine::Network::setInternetReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    }

    // The callback keeps a reference to r, so r has to outlive the exchange.
    TolvikHttpRequest::HTTPRequestCallBack Into(SendResult& r) {
        return [&r](TolvikHttpRequest::Ptr, bool ok, std::string text) {
            ++r.calls;
            r.ok = ok;
            r.text = std::move(text);
        };
    }
    // Both callbacks write into r by reference, so it must live until completion has been
    // reported. One DownResult per download keeps their counts apart.
    void DownInto(const TolvikHttpRequest::Ptr& req, const std::string& url, const std::string& path,
                  DownResult& r, bool force = false) {
        req->DownFile(
            url, path,
            [&r](TolvikHttpRequest::Ptr, float p, float got, float all) {
                r.progress.push_back({p, got, all});
            },
            [&r](TolvikHttpRequest::Ptr, bool ok, int code, std::string savePath) {
                ++r.completes;
                r.ok = ok;
                r.code = code;
                r.path = std::move(savePath);
            },
            force);
    }
    // False means the condition did not hold within the frames that RunFramesUntil allows, so
    // callers assert on it.
    bool Until(const std::function<bool()>& done) { return RunFramesUntil(eng, done); }
};

TEST_F(HttpRequestTest, CreateKeepsTheSharedBaseUnlessGivenANewOne) {
    auto a = TolvikHttpRequest::Create("http://one");
    // An empty base leaves the shared one alone, which is how later objects reuse the address set
    // by the first.
    auto b = TolvikHttpRequest::Create("");
    EXPECT_EQ(TolvikHttpRequest::baseUrl(), "http://one");
    TolvikHttpRequest::Create("http://two");
    EXPECT_EQ(TolvikHttpRequest::baseUrl(), "http://two");
    EXPECT_EQ(a->requestTimeOut, 30);
    // Zero and negative values leave the time-out as it was instead of switching it off.
    for (double ignored : {0.0, -5.0})
        a->SetTimeOut(ignored);
    EXPECT_EQ(a->requestTimeOut, 30);
    // The same pointer comes back, which allows chaining as the Lua script below does with
    // Create(BASE):SetTimeOut(5).
    EXPECT_EQ(a->SetTimeOut(4.5), a);
    EXPECT_EQ(a->requestTimeOut, 4.5);
}

TEST_F(HttpRequestTest, GetUrlsJoinBasePathAndPairsInOrderEscapingOnlyWhatAUriCannotHold) {
    TolvikHttpRequest::Create("http://h");
    EXPECT_EQ(TolvikHttpRequest::GetUrl("/p", {{"a", "1"}, {"b", "2"}}), "http://h/p?a=1&b=2");
    // The question mark is added even when there are no pairs.
    EXPECT_EQ(TolvikHttpRequest::GetUrl("/p", {}), "http://h/p?");
    // A space becomes %20, while & and = inside a value stay as they are. The form body of a POST
    // differs: there the & in a value becomes %26.
    EXPECT_EQ(TolvikHttpRequest::GetUrl("/p", {{"q", "x y"}, {"r", "a&b=c"}}), "http://h/p?q=x%20y&r=a&b=c");
}

TEST_F(HttpRequestTest, GetAndPostAnswerWithTheBodyText) {
    auto req = TolvikHttpRequest::Create(server.Url(""));
    SendResult get, post, failing;
    req->Send(HTTPMethods::Get, "/api/echo", {{"a", "1"}, {"b", "2"}}, Into(get));
    ASSERT_TRUE(Until([&] { return get.calls == 1; }));
    EXPECT_TRUE(get.ok);
    EXPECT_EQ(get.text, "echo:a=1;b=2;");

    req->Send(HTTPMethods::Post, "/api/form", {{"name", "ann lee"}, {"n", "1&2"}}, Into(post));
    ASSERT_TRUE(Until([&] { return post.calls == 1; }));
    EXPECT_TRUE(post.ok);
    // In the body an & separates pairs, so the one inside the value 1&2 travels as %26 and the
    // server still sees two fields.
    EXPECT_EQ(post.text, "form:name=ann%20lee&n=1%262");

    req->Send(HTTPMethods::Get, "/api/fail", {}, Into(failing));
    ASSERT_TRUE(Until([&] { return failing.calls == 1; }));
    // A 500 is a complete answer, yet ok follows the status and not the mere arrival of a body.
    EXPECT_FALSE(failing.ok);
    EXPECT_EQ(failing.text, "server broke") << "the body of an error status is given too";
    // The earlier callbacks stay at one call each although the same object has sent again.
    EXPECT_EQ(get.calls + post.calls, 2);
}

TEST_F(HttpRequestTest, RefusedSendsCallBackAtOnceWithTheirTexts) {
    auto req = TolvikHttpRequest::Create(server.Url(""));
    SendResult head;
    req->Send(HTTPMethods::Head, "/api/echo", {}, Into(head));
    // No frame has run since Send, so the callback must have come from inside it.
    EXPECT_EQ(head.calls, 1);
    EXPECT_FALSE(head.ok);
    EXPECT_EQ(head.text, "创建HTTPRequest失败");
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "【 创建HTTPRequest失败！！！ 】"));

    engine::Network::setInternetReachability(engine::NetworkReachability::NotReachable);
    SendResult offline;
    req->Send(HTTPMethods::Get, "/api/echo", {}, Into(offline));
    EXPECT_EQ(offline.calls, 1);
    EXPECT_EQ(offline.text, "设备无法进行网络连接");
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "【 检查设备是否可以访问网络！！！ 】"));
    // The echo route records its requests, and httplib gives HEAD to the GET handlers. An empty
    // list therefore shows that neither refusal reached the network.
    EXPECT_TRUE(server.Requests().empty());
    // Without a callback nothing is called.
    req->Send(HTTPMethods::Get, "/api/echo", {}, nullptr);
}

TEST_F(HttpRequestTest, AbortedAndUnreachableRequestsReportTheirState) {
    auto req = TolvikHttpRequest::Create(server.Url(""));
    SendResult aborted;
    req->Send(HTTPMethods::Get, "/api/slow", {}, Into(aborted));
    // A frame runs first so that Abort meets a request that has been stepped at least once.
    eng.RunFrame(0.016f);
    req->Abort();
    ASSERT_TRUE(Until([&] { return aborted.calls == 1; }));
    EXPECT_FALSE(aborted.ok);
    EXPECT_EQ(aborted.text, "Aborted");

    // Sets the shared base to a local port where no listener is expected. The Create("") below
    // keeps that base.
    TolvikHttpRequest::Create("http://127.0.0.1:1");
    SendResult refused;
    // Nothing holds the object: its exchange keeps it alive until it has called back.
    TolvikHttpRequest::Create("")->Send(HTTPMethods::Get, "/x", {}, Into(refused));
    ASSERT_TRUE(Until([&] { return refused.calls == 1; }));
    EXPECT_FALSE(refused.ok);
    // The wording of a connection failure is left open. It has to be there and to differ from the
    // abort text.
    EXPECT_FALSE(refused.text.empty());
    EXPECT_NE(refused.text, "Aborted");
}

TEST_F(HttpRequestTest, DownFileStreamsIntoTheFileWithProgressAndCompletion) {
    // The size is 2 * 524288 + 151424, so the body fills two whole fragments and leaves a shorter
    // last one.
    const std::string content = Pattern(1200000);
    server.AddFile("big.bin", content);
    auto req = TolvikHttpRequest::Create("");
    DownResult r;
    std::string path = folder / "big.bin";
    DownInto(req, server.FileUrl("big.bin"), path, r);
    // Logged inside DownFile, before any frame has run.
    EXPECT_TRUE(log.Contains(engine::LogType::Log, "新资源：" + path));
    ASSERT_TRUE(Until([&] { return r.completes == 1; }));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.code, 200);
    EXPECT_EQ(r.path, path);
    EXPECT_EQ(ReadFile(path), content);
    ASSERT_GE(r.progress.size(), 3u) << "two full fragments, the rest, then the final report";
    // The first report comes after one full fragment: 524288 of 1200000 is about 0.437. Both
    // numbers fit a float exactly, so comparing for equality works.
    EXPECT_EQ(r.progress[0], (std::vector<float>{524288.0f / 1200000.0f, 524288.0f, 1200000.0f}));
    EXPECT_EQ(r.progress.back(), (std::vector<float>{1.0f, 1200000.0f, 1200000.0f}));
    // One empty entry means one request that carried no Range header.
    EXPECT_EQ(server.RangesFor("/files/big.bin"), std::vector<std::string>{""})
        << "always from the first byte";

    // A second download on the same object writes its own file.
    server.AddFile("small.bin", "small");
    DownResult second;
    DownInto(req, server.FileUrl("small.bin"), folder / "small.bin", second);
    ASSERT_TRUE(Until([&] { return second.completes == 1; }));
    EXPECT_EQ(ReadFile(folder / "small.bin"), "small");
    // Reusing the object must not reopen or truncate the file of the first download.
    EXPECT_EQ(ReadFile(path), content);
}

TEST_F(HttpRequestTest, DownFileWithoutAContentLengthReportsNoProgressUntilTheLengthIsKnown) {
    const std::string content = Pattern(1200000);
    // The body goes out in pieces of 100000 bytes, yet the first report below says 524288. Reports
    // follow the client's fragment size and not the pieces on the wire.
    server.AddChunkedFile("nolength.bin", content, 100000);
    auto req = TolvikHttpRequest::Create("");
    DownResult r;
    std::string path = folder / "nolength.bin";
    DownInto(req, server.FileUrl("nolength.bin"), path, r);
    ASSERT_TRUE(Until([&] { return r.completes == 1; }));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(ReadFile(path), content);
    ASSERT_GE(r.progress.size(), 3u);
    // With the total unknown it is given as 0, and the fraction stays 0 rather than coming from a
    // division by zero.
    EXPECT_EQ(r.progress[0], (std::vector<float>{0.0f, 524288.0f, 0.0f}));
    // Adding one to i, instead of taking one from size(), keeps the unsigned bound from wrapping
    // on an empty list. The last entry is checked on its own.
    for (size_t i = 0; i + 1 < r.progress.size(); ++i)
        EXPECT_EQ(r.progress[i][0], 0.0f) << i;
    // Completion sets the fraction to 1 whatever the counts say. Both counts come from the unknown
    // length and are 0.
    EXPECT_EQ(r.progress.back(), (std::vector<float>{1.0f, 0.0f, 0.0f})) << "the final report";
}

TEST_F(HttpRequestTest, ExistingFilesCountAsCompleteUnlessTmpOrForced) {
    server.AddFile("f.bin", "fresh");
    auto req = TolvikHttpRequest::Create("");
    std::string kept = folder / "kept.bin";
    // The content differs from the server's "fresh", which shows that existence alone decides and
    // nothing is compared.
    WriteFile(kept, "old");
    DownResult present;
    DownInto(req, server.FileUrl("f.bin"), kept, present);
    EXPECT_EQ(present.completes, 1) << "answered at once";
    EXPECT_TRUE(present.ok);
    EXPECT_EQ(present.code, 200);
    // The shortcut still sends one final progress report, so a progress display reaches its end
    // without a transfer.
    EXPECT_EQ(present.progress, (std::vector<std::vector<float>>{{1.0f, 0.0f, 0.0f}}));
    EXPECT_TRUE(log.Contains(engine::LogType::Log, "重复资源，无需下载：" + kept));
    EXPECT_EQ(ReadFile(kept), "old");

    struct Case {
        std::string name;
        bool force;
        std::string logged;
    };
    // A name ending in .tmp counts as left over from an unfinished download and is deleted with a
    // log line. With force the file is replaced, and no line is expected.
    for (const Case& c : {Case{"part.tmp", false, "删除文件："}, Case{"forced.bin", true, ""}}) {
        std::string path = folder / c.name;
        // Seventeen bytes, longer than the five of "fresh", so an overwrite that did not truncate
        // would leave a visible tail.
        WriteFile(path, "stale stale stale");
        DownResult r;
        DownInto(req, server.FileUrl("f.bin"), path, r, c.force);
        ASSERT_TRUE(Until([&] { return r.completes == 1; })) << c.name;
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(ReadFile(path), "fresh") << c.name;
        if (!c.logged.empty()) {
            EXPECT_TRUE(log.Contains(engine::LogType::Log, c.logged + path));
        }
    }
    // One request for the .tmp case and one for the forced case. The kept file caused none.
    EXPECT_EQ(server.RangesFor("/files/f.bin").size(), 2u);
}

TEST_F(HttpRequestTest, DownFileFailuresReportTheirCodesAndLeaveNoFileBehind) {
    auto req = TolvikHttpRequest::Create("");
    DownResult empty;
    DownInto(req, server.FileUrl("x"), "", empty);
    EXPECT_EQ(empty.completes, 1);
    EXPECT_FALSE(empty.ok);
    // This 300 comes from the client and not from a server: the callback ran before any frame
    // could carry an answer.
    EXPECT_EQ(empty.code, 300);
    EXPECT_EQ(empty.path, "");
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "【 非法的下载地址或存储地址！ 】"));

    DownResult missing;
    std::string path404 = folder / "404.bin";
    DownInto(req, server.FileUrl("nothing"), path404, missing);
    ASSERT_TRUE(Until([&] { return missing.completes == 1; }));
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.code, 404);
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "404 - Not Found - " + server.FileUrl("nothing")));
    EXPECT_FALSE(fs::exists(path404)) << "the error page is not saved as the file";

    // The server promises 2000000 bytes and stops after 600000. That is more than one fragment of
    // 524288, so data can already be on disk when the transfer breaks.
    server.AddFile("cut.bin", Pattern(2000000), 600000);
    DownResult cut;
    std::string cutPath = folder / "cut.bin";
    DownInto(req, server.FileUrl("cut.bin"), cutPath, cut);
    ASSERT_TRUE(Until([&] { return cut.completes == 1; }));
    EXPECT_FALSE(cut.ok);
    // A broken transfer gives -1, even though the status line had arrived before the break.
    EXPECT_EQ(cut.code, -1);
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "DownFile失败：Error"));
    EXPECT_FALSE(fs::exists(cutPath)) << "a cut-short file would later pass for complete";
}

TEST_F(HttpRequestTest, AnAbortedDownloadReportsMinusOne) {
    // Waits on the fixture's gate, so TearDown releases this handler as well.
    server.server.Get("/slowfile", [this](const httplib::Request&, httplib::Response& res) {
        std::unique_lock lock(gateMutex);
        gate.wait_for(lock, std::chrono::seconds(10), [this] { return open; });
        res.set_content("late", "application/octet-stream");
    });
    auto req = TolvikHttpRequest::Create("");
    DownResult r;
    DownInto(req, server.Url("/slowfile"), folder / "slow.bin", r);
    eng.RunFrame(0.016f);
    req->Abort();
    ASSERT_TRUE(Until([&] { return r.completes == 1; }));
    // The code is the same as for a cut transfer. The log text, Aborted against Error, tells the
    // two apart.
    EXPECT_EQ(r.code, -1);
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "DownFile失败：Aborted"));
}

TEST_F(HttpRequestTest, LuaMakesRequestsThroughTheBinding) {
    server.AddFile("lua.bin", "from lua");
    luabind::LuaEnvironment env;
    env.Globals().Set("BASE", server.Url(""));
    env.Globals().Set("SAVE", folder / "lua.bin");
    env.Globals().Set("FILE", server.FileUrl("lua.bin"));
    // The method is passed as a plain number, and 0 reaches the GET route. The second Create has
    // no argument and keeps the base set by the first. Comparing r with req checks that the
    // binding hands the callback an object equal to the one the script holds. The global req2
    // keeps the download object reachable after the chunk's locals are gone.
    env.DoString(R"(
        results = {}
        local req = Tolvik.TolvikHttpRequest.Create(BASE):SetTimeOut(5)
        req:Send(0, "/api/echo", { k = "v" }, function(r, ok, text)
            results.get = tostring(ok) .. " " .. text
            results.same = (r == req)
        end)
        local down = Tolvik.TolvikHttpRequest.Create()
        down:DownFile(FILE, SAVE, function(r, p, got, all) results.progress = p end,
            function(r, ok, code, path) results.down = tostring(ok) .. " " .. code .. " " .. path end)
        req2 = down
    )");
    ASSERT_TRUE(Until([&] {
        // Both fields stay nil until their callbacks have run, so this polls the two exchanges
        // together.
        auto r = env.DoString("return results.get ~= nil and results.down ~= nil");
        return r.at(0).AsBool();
    }));
    EXPECT_EQ(env.DoString("return results.get").at(0).AsString(), "true echo:k=v;");
    EXPECT_TRUE(env.DoString("return results.same").at(0).AsBool());
    EXPECT_EQ(env.DoString("return results.down").at(0).AsString(), "true 200 " + (folder / "lua.bin"));
    // Each report overwrites the last, so what remains is the final one.
    EXPECT_EQ(env.DoString("return results.progress").at(0).AsNumber(), 1.0);
    EXPECT_EQ(ReadFile(folder / "lua.bin"), "from lua");
    // Lua cannot construct one directly.
    EXPECT_THROW(env.DoString("return Tolvik.TolvikHttpRequest.New()"), std::exception);
}

} // namespace

namespace {

// Uses no fixture, because the engine has to be destroyed in the middle of the test while the
// server and the counter live on.
TEST(HttpRequestTeardownTest, AnExchangeStillInFlightWhenTheEngineGoesIsDroppedWithoutCallingBack) {
    // Declared before the server, so they outlive its handler threads.
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    transfertest::LoopbackServer server;
    server.server.Get("/hold", [&](const httplib::Request&, httplib::Response& res) {
        std::unique_lock lock(m);
        cv.wait_for(lock, std::chrono::seconds(10), [&] { return open; });
        res.set_content("late", "text/plain");
    });
    int calls = 0;
    {
        engine::Engine eng;
        Tolvik::TolvikHttpRequest::Create("")->Send(
            platform::HTTPMethods::Get, server.Url("/hold"), {},
            [&](Tolvik::TolvikHttpRequest::Ptr, bool, std::string) { ++calls; });
        for (int i = 0; i < 3; ++i)
            eng.RunFrame(0.016f);
        // Shows that the exchange is still open when the engine goes. Had it already ended, the
        // zero below would prove nothing.
        EXPECT_EQ(engine::WebRequest::ActiveCount(), 1u);
    }
    EXPECT_EQ(calls, 0);
    {
        std::lock_guard lock(m);
        // Opened after the engine is gone, so the answer cannot arrive while a callback is still
        // possible.
        open = true;
    }
    cv.notify_all();
}

} // namespace

namespace {

TEST_F(HttpRequestTest, ASecondDownFileToTheSamePathAbortsTheFirstBeforeItLooksForTheFile) {
    FaultServer faults;
    const std::string content = RandomBytes(3000000, 5);
    faults.SetFile("big.bin", content);
    // One fault is queued, so the first request stalls partway and the second gets the whole file.
    faults.QueueFaults("big.bin", {Fault::StallMidBody});
    const std::string path = folder / "big.bin";
    auto req = TolvikHttpRequest::Create();
    DownResult first, second;
    DownInto(req, faults.Url("big.bin"), path, first);
    // The partial file has to be on disk before the second call, or there would be nothing to
    // mistake for a finished download.
    ASSERT_TRUE(Until([&] { return fs::exists(path) && fs::file_size(path) > 0; })) << "no fragment arrived";

    // Called without force, so a file found at the path would count as complete. The first
    // download must be aborted, and its partial file removed, before that look.
    DownInto(req, faults.Url("big.bin"), path, second);
    ASSERT_TRUE(Until([&] { return first.completes == 1 && second.completes == 1; }));
    EXPECT_FALSE(first.ok);
    EXPECT_EQ(first.code, -1);
    EXPECT_TRUE(second.ok);
    EXPECT_EQ(second.code, 200);
    EXPECT_EQ(faults.RequestsFor("big.bin").size(), 2u)
        << "the second call took the partial file for complete";
    EXPECT_TRUE(ReadFile(path) == content) << "the file differs from the server's";
    // Lets the server's stalled answer end, since the aborted client will not read it.
    faults.EndStalls();
}

TEST_F(HttpRequestTest, APartialAnswerToADownloadWithoutARangeIsNoSuccess) {
    FaultServer faults;
    faults.SetFile("part.bin", RandomBytes(20000, 6));
    faults.QueueFaults("part.bin", {Fault::Unasked206});
    const std::string path = folder / "part.bin";
    auto req = TolvikHttpRequest::Create();
    DownResult r;
    DownInto(req, faults.Url("part.bin"), path, r);
    ASSERT_TRUE(Until([&] { return r.completes == 1; }));
    // A 206 lies in the success range of HTTP, but this download asked for the whole file. The
    // status is passed on unchanged while ok stays false.
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.code, 206);
    EXPECT_FALSE(fs::exists(path)) << "a part of the file would count as the whole file later";
}

} // namespace
