/*
 * Drives the boot scene's download button, and at the end its test-request button, against small
 * HTTP servers on 127.0.0.1. The download tests point the host and port in BootSettings at a
 * server, boot the scene, press the button and run engine frames until the progress label, the log
 * or the download state shows the outcome. A download is a HEAD request for the size followed by a
 * GET for the body, so the tests differ mainly in how the server treats the HEAD and where it
 * holds back the body. The settings and the HEAD time-out are shared statics, which is why tests
 * set or restore them explicitly.
 */
#include "app/AppVersion.h"
#include "app/FirstScript.h"
#include "app/FirstScriptDetail.h"
#include "tests/app/BootFixture.h"
#include "tests/app/BootServer.h"
#include "transfer/EngineWebRequestHandler.h"

#include <arpa/inet.h>
#include <cstdint>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <optional>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace boottest {
namespace {

// Byte i is 'A' + i % 26, so byte 370 is 'G' (370 % 26 = 6). A chunk that is lost, repeated or
// written at the wrong offset therefore shows up when the file is compared with the package.
std::string Package(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>('A' + i % 26);
    return s;
}

class FirstScriptDownloadTest : public BootTest {
protected:
    fs::path Target() const { return writable.Path() / "hotupdate.zip"; }
    // The port is copied at the time of the call, so the server must already have its port.
    void UseServer(const BootServer& server) {
        BootSettings::hotUpdateHost = "127.0.0.1";
        BootSettings::hotUpdatePort = server.Port();
    }
    // Wants an exact match of the label. A text that is replaced before the predicate looks is
    // missed, so tests wait for values that last, such as the percentage at which the server holds
    // back the body.
    bool Until(const std::string& label) {
        return RunFramesUntil(eng, [&] { return Jindu() == label; });
    }
};

TEST_F(FirstScriptDownloadTest, DownloadsThePackageShowingWholePercentagesThenTheCompletion) {
    BootServer server;
    ASSERT_TRUE(server.Listening());
    std::string package = Package(1000);
    // The server stops after 370 of the 1000 bytes until Release(), which pins the label at 370 *
    // 100 / 1000 = 37%.
    server.SetPackage(package, 370);
    UseServer(server);
    // An existing file at the target shows that the download starts over: the final comparison
    // would fail if old bytes were kept or appended to.
    WriteFile(Target(), "an older package");
    Boot();
    EXPECT_EQ(FirstScript::HotUpdateUrl(),
              "http://127.0.0.1:" + std::to_string(server.Port()) + "/tolviktest/android/hotupdate.zip");

    Press("UpdateBtn");
    EXPECT_EQ(Infos("准备更新"), 1);
    ASSERT_TRUE(Until("0%"));
    EXPECT_EQ(Infos("文件大小:1000"), 1);
    ASSERT_TRUE(Until("37%"));
    EXPECT_EQ(Infos("下载完成"), 0);
    server.Release();
    ASSERT_TRUE(Until("100%"));
    EXPECT_EQ(Infos("下载完成"), 1);
    // Further frames would reveal a routine that reports its end again on every frame.
    Frames(3);
    EXPECT_EQ(Infos("下载完成"), 1) << "reported once";
    EXPECT_EQ(restest::ReadFile(Target()), package) << "the older file was replaced";

    auto seen = server.Requests();
    // One HEAD and one GET, in that order. The open range from byte 0 shows that the older file on
    // disk does not lead to a resumed transfer.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "HEAD");
    EXPECT_EQ(seen[1].method, "GET");
    EXPECT_EQ(seen[1].range, "bytes=0-");
    EXPECT_EQ(Exceptions(), 0);
}

// With the HEAD request failed the size is taken as 0, so there is nothing to fetch: the label
// goes to 100%, the completion is logged and no GET is sent.
TEST_F(FirstScriptDownloadTest, AFailedHeadRequestLeavesTheSizeUnknownAndTheDownloadCountsAsDoneAtOnce) {
    struct Case {
        const char* name;
        bool serverUp; // false: nothing listens (connection error); true: the server answers 404
    } cases[] = {{"connection error", false}, {"protocol error", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int port = 0;
        {
            // Takes a port from a server that is closed again at the end of the block, which
            // yields a port number with no listener behind it.
            BootServer closed;
            port = closed.Port();
        }
        BootServer server;
        UseServer(server);
        // In the connection case the live server is bypassed but still counts requests, hence the
        // expected HEAD count of 0 below.
        if (!c.serverUp) BootSettings::hotUpdatePort = port;
        Boot();
        Press("UpdateBtn");
        ASSERT_TRUE(Until("100%"));
        EXPECT_EQ(Infos("文件大小:0"), 1);
        EXPECT_EQ(Infos("下载完成"), 1);
        EXPECT_EQ(server.Count("GET"), 0) << "nothing is transferred";
        EXPECT_EQ(server.Count("HEAD"), c.serverUp ? 1 : 0);
        EXPECT_EQ(Exceptions(), 0);
        // The next case boots a new scene and expects counts of exactly one, so the old boot
        // object and the old log lines must go first.
        engine::Object::Destroy(&boot_->GetGameObject());
        Frames(1);
        log.Clear();
    }
}

// A port on 127.0.0.1 that takes connections (the system completes them) and never answers.
class SilentListener {
public:
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Zero-initialised, so sin_port is 0 and bind lets the system choose a free port;
        // getsockname then reads back which one.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        // A failure at any step leaves port_ at 0, which the test checks for. The destructor still
        // closes the socket if it was opened.
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(fd_, 8) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
            return;
        port_ = ntohs(addr.sin_port);
    }
    ~SilentListener() {
        if (fd_ >= 0) ::close(fd_);
    }
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

TEST_F(FirstScriptDownloadTest, AHeadRequestThatIsNeverAnsweredEndsWithItsTimeOutAndTheDownloadGoesOn) {
    // Ties the HEAD time-out to the one of the web request handler, so changing one constant
    // without the other fails here.
    EXPECT_EQ(FirstScriptDetail::kHeadTimeoutSeconds, Tolvik::EngineWebRequestHandler::kTimeoutSeconds);
    SilentListener silent;
    ASSERT_GT(silent.Port(), 0);
    BootSettings::hotUpdateHost = "127.0.0.1";
    BootSettings::hotUpdatePort = silent.Port();
    // The time-out shortened for the test; the boot scene uses kHeadTimeoutSeconds.
    FirstScriptDetail::headTimeoutSeconds = 0.3;
    Boot();
    Press("UpdateBtn");
    // The result is kept instead of asserted at once: ASSERT_TRUE returns from the test on
    // failure, and the shortened time-out would then stay in force for later tests.
    const bool ended = RunFramesUntil(eng, [&] { return !boot_->IsDownloading(); });
    FirstScriptDetail::headTimeoutSeconds = FirstScriptDetail::kHeadTimeoutSeconds;
    ASSERT_TRUE(ended) << "the HEAD request ended";
    // As for a failed HEAD request: the size stays unknown and the download counts as done.
    EXPECT_EQ(Infos("文件大小:0"), 1);
    EXPECT_EQ(Infos("下载完成"), 1);
    EXPECT_EQ(Jindu(), "100%");
    // A second "准备更新" line proves that the timed-out download cleared its running state; otherwise
    // this press would be logged as ignored.
    Press("UpdateBtn");
    EXPECT_EQ(Infos("准备更新"), 2) << "the button works again";
    EXPECT_EQ(Infos("正在下载，忽略本次点击"), 0);
}

// Unlike a failed HEAD request, an answered one without a length raises an exception that ends the
// routine: no size line, no GET, no completion, and the label stays empty.
TEST_F(FirstScriptDownloadTest, AHeadAnswerWithoutANumericLengthEndsTheRoutineBeforeAnyDownload) {
    BootServer server;
    server.SetPackage(Package(100));
    server.SetHeadMode(BootServer::HeadMode::NoContentLength);
    UseServer(server);
    Boot();
    Press("UpdateBtn");
    ASSERT_TRUE(RunFramesUntil(eng, [&] { return Exceptions() > 0; }));
    EXPECT_EQ(Exceptions("Content-Length"), 1);
    // Gives a routine that wrongly went on the time to send its GET.
    Frames(5);
    EXPECT_EQ(server.Count("GET"), 0);
    EXPECT_EQ(Infos("文件大小:"), 0);
    EXPECT_EQ(Infos("下载完成"), 0);
    EXPECT_EQ(Jindu(), "");
}

// Surrounding blanks and a single plus sign are accepted. Any minus sign is refused, even in "-0",
// and one more than INT64_MAX is refused instead of wrapping round.
TEST(FirstScriptDetailTest, TheContentLengthIsACountOfBytes) {
    struct Case {
        const char* text;
        int64_t value; // -1: refused
    } cases[] = {
        {"1000", 1000},
        {" 42\t", 42},
        {"+7", 7},
        {"0", 0},
        {"9223372036854775807", INT64_MAX},
        {"-5", -1},
        {"+-5", -1},
        {"-0", -1},
        {"", -1},
        {"12a", -1},
        {"9223372036854775808", -1},
        {"1 2", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // 0 is a valid length, so only the marker -1 selects the branch that expects the
        // exception.
        if (c.value >= 0)
            EXPECT_EQ(FirstScriptDetail::ParseInt64(c.text), c.value);
        else
            EXPECT_THROW(FirstScriptDetail::ParseInt64(c.text), std::invalid_argument);
    }
}

TEST_F(FirstScriptDownloadTest, DeleteIsIgnoredWhileTheDownloadRuns) {
    BootServer server;
    std::string package = Package(1000);
    // Holding the body at 370 bytes keeps the download running for as long as the test needs to
    // press delete.
    server.SetPackage(package, 370);
    UseServer(server);
    Boot();
    Press("UpdateBtn");
    ASSERT_TRUE(Until("37%"));
    Press("FixBtn");
    EXPECT_EQ(Infos("正在下载，忽略本次点击"), 1);
    EXPECT_TRUE(fs::exists(Target()));
    server.Release();
    ASSERT_TRUE(Until("100%"));
    EXPECT_EQ(restest::ReadFile(Target()), package) << "the download is whole on disk";

    // Lets the download routine finish after the label has reached 100%, since delete is accepted
    // only once the download has ended.
    Frames(2);
    Press("FixBtn");
    EXPECT_EQ(Jindu(), "已删除") << "once the download has ended, delete works";
    EXPECT_FALSE(fs::exists(Target()));
    EXPECT_EQ(Exceptions(), 0);
}

TEST_F(FirstScriptDownloadTest, ASecondDownloadPressWhileOneRunsIsIgnored) {
    BootServer server;
    std::string package = Package(500);
    server.SetPackage(package);
    UseServer(server);
    Boot();
    // No frame runs between the two presses, so the running state must be set by the press itself,
    // not by a later step of the routine.
    Press("UpdateBtn");
    Press("UpdateBtn");
    EXPECT_EQ(Infos("正在下载，忽略本次点击"), 1);
    EXPECT_EQ(Infos("准备更新"), 1);
    ASSERT_TRUE(Until("100%"));
    Frames(2);
    EXPECT_EQ(server.Count("HEAD"), 1);
    EXPECT_EQ(server.Count("GET"), 1);
    EXPECT_EQ(restest::ReadFile(Target()), package);

    // Once it has ended, a press downloads again.
    Press("UpdateBtn");
    EXPECT_EQ(Infos("准备更新"), 2);
    // Waits on the log, not the label: the label may still read "100%" from the first download,
    // and Until would then return at once.
    ASSERT_TRUE(RunFramesUntil(eng, [&] { return Infos("下载完成") == 2; }));
    EXPECT_EQ(server.Count("GET"), 2);
}

} // namespace
} // namespace boottest

namespace boottest {
namespace {

// The version service listens on its fixed port on 127.0.0.1 (the version host's default).
TEST_F(FirstScriptDownloadTest, TheTestRequestLogsTheAnswerOnlyWhenItSucceeds) {
    struct Case {
        const char* name;
        bool up;
        int status;
        bool logged;
    } cases[] = {{"success", true, 200, true},
                 {"error status", true, 500, false},
                 {"nothing listens", false, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Optional, so that the last case can close the server again after showing that the port
        // could be had.
        std::optional<BootServer> server;
        // The port is fixed, so another process may hold it. Starting the server even for "nothing
        // listens" detects that, and the test is skipped instead of talking to a stranger.
        server.emplace(AppVersion::kPort);
        if (!server->Listening()) GTEST_SKIP() << "port " << AppVersion::kPort << " is taken on 127.0.0.1";
        if (!c.up)
            server.reset();
        else
            server->SetVersionStatus(c.status);
        Boot();
        log.Clear();
        Press("TestBtn");
        // This button has no label to watch, so the end of the request is read from the number of
        // active requests; the extra frame lets the waiting routine act on the answer.
        ASSERT_TRUE(RunFramesUntil(eng, [] { return engine::WebRequest::ActiveCount() == 0; }));
        Frames(1);
        EXPECT_EQ(Infos("users for Hello"), c.logged ? 1 : 0);
        if (server) {
            auto seen = server->Requests();
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(seen[0].method, "POST");
            EXPECT_EQ(seen[0].path, "/hello/getUsers");
            EXPECT_EQ(seen[0].body, "Hello");
        }
        EXPECT_EQ(Exceptions(), 0);
        engine::Object::Destroy(&boot_->GetGameObject());
        Frames(1);
    }
}

} // namespace
} // namespace boottest
