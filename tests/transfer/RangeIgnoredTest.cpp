// Servers that ignore the Range header answer a resume with 200 and the whole file; the handlers
// must then write the file from its start, not append the whole file at the resume offset.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/Engine.h"
#include "tests/transfer/LoopbackServer.h"
#include "tests/transfer/TransferFixture.h"
#include "transfer/DownloadAsyncOperation.h"
#include "transfer/EngineWebRequestHandler.h"
#include "transfer/HttpWebRequestHandler.h"

namespace {

using namespace transfertest;

// Answers each of its connections, in turn, with 200 and the first `sizes[i]` bytes of `body`
// (announcing the whole length), then closes. Every wait is bounded.
class RangeIgnoringServer {
public:
    // Each entry of sizes serves one connection, so the thread ends after sizes.size() answers. An
    // entry below the body's length makes a cut download.
    RangeIgnoringServer(std::string body, std::vector<size_t> sizes)
        : body_(std::move(body)), sizes_(std::move(sizes)) {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listen_, 4);
        socklen_t len = sizeof addr;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // Started last, once the socket is listening and the port is known, because Run uses
        // listen_ straight away.
        thread_ = std::thread([this] { Run(); });
    }
    ~RangeIgnoringServer() {
        // The thread must end before the socket it polls is closed. If an expected connection
        // never comes, Run gives up after 10 seconds.
        Join();
        ::close(listen_);
    }
    // Waits for the answers to be sent (each wait inside is bounded).
    void Join() {
        // A test may call Join itself to read ranges; the check lets the destructor call it again.
        if (thread_.joinable()) thread_.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/file"; }
    std::vector<std::string> ranges; // the Range header of each request; read after Join

private:
    void Run() {
        for (size_t size : sizes_) {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 10000) <= 0) return;
            int c = ::accept(listen_, nullptr, nullptr);
            if (c < 0) return;
            std::string request;
            char buf[4096];
            // The request may arrive in several pieces, so reading goes on until the blank line
            // that ends the headers.
            while (request.find("\r\n\r\n") == std::string::npos) {
                pollfd q{c, POLLIN, 0};
                if (::poll(&q, 1, 10000) <= 0) break;
                ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                request.append(buf, static_cast<size_t>(n));
            }
            // "Range: " is 7 characters long, so "Range: bytes=400-1000" is stored as
            // "bytes=400-1000". A request without the header stores an empty string, which keeps
            // one entry per request.
            size_t at = request.find("Range: ");
            ranges.push_back(
                at == std::string::npos ? "" : request.substr(at + 7, request.find("\r\n", at) - at - 7));
            // The full length is announced even when fewer bytes follow, which is how the client
            // can tell that the body was cut.
            std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body_.size()) +
                               "\r\nConnection: close\r\n\r\n";
            std::string out = head + body_.substr(0, size);
            for (size_t sent = 0; sent < out.size();) {
                // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a
                // connection closed by the client into an error return instead of a SIGPIPE that
                // would end the test process.
                ssize_t n = ::send(c, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<size_t>(n);
            }
            ::close(c);
        }
    }

    std::string body_;
    std::vector<size_t> sizes_;
    int listen_ = -1;
    int port_ = 0;
    std::thread thread_;
};

TEST(RangeIgnored, TheEngineHandlerRewritesTheFileFromItsStart) {
    TempFolder folder;
    const std::string content = Pattern(1000);
    // The first answer stops at 400 of 1000 bytes; the second carries all 1000, although the
    // client asks to resume at 400.
    RangeIgnoringServer server(content, {400, 1000});
    engine::Engine eng;
    auto info = std::make_shared<Tolvik::DownloadInfo>("f", server.Url(), folder / "f", 1000);
    auto op = Tolvik::DownloadAsyncOperation::Start<Tolvik::EngineWebRequestHandler>({info}, 1);
    ASSERT_TRUE(RunFramesUntil(eng, [&] { return op->isDone(); }));
    // Appending the second answer at the resume offset would leave 1400 bytes, with the first 400
    // repeated.
    EXPECT_EQ(ReadFile(folder / "f"), content);
    EXPECT_EQ(info->currentSize, 1000);
    server.Join();
    // The resumed range ends at the expected size, 1000, not at the last byte's index, 999.
    EXPECT_EQ(server.ranges, (std::vector<std::string>{"bytes=0-", "bytes=400-1000"}));
}

TEST(RangeIgnored, TheThreadPoolHandlerRewritesTheFileFromItsStart) {
    TempFolder folder;
    const std::string content = Pattern(3000);
    RangeIgnoringServer server(content, {3000});
    auto info = std::make_shared<Tolvik::DownloadInfo>("f", server.Url(), folder / "part", 3000);
    // The bytes on disk and currentSize must agree, as they stand for an earlier download that
    // stopped at 1000.
    WriteFile(folder / "part", content.substr(0, 1000));
    info->currentSize = 1000;
    Tolvik::HttpWebRequestHandler handler;
    handler.setInfo(info);
    handler.Start();
    // No engine frames are run here; the test just waits for the handler's future.
    ASSERT_EQ(handler.task().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(handler.state(), Tolvik::DownloadState::done);
    // Pattern repeats every 23 bytes and 1000 is not a multiple of 23, so a body written at the
    // wrong offset cannot match.
    EXPECT_EQ(ReadFile(folder / "part"), content);
    // The count must restart with the file: adding the whole answer to the old 1000 would give
    // 4000.
    EXPECT_EQ(info->currentSize, 3000);
    server.Join();
    EXPECT_EQ(server.ranges, std::vector<std::string>{"bytes=1000-"});
}

} // namespace
