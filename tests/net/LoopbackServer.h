#pragma once

// A game server for the connection tests: a listening socket on 127.0.0.1 with an ephemeral
// port, one accepted client at a time, and bounded waits for everything it reads.

#include "net/PackageHandler.h"
#include "net/protocol/MessageCodec.h"
#include "net/protocol/Protocol.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <future>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace net_test {

using Bytes = std::vector<std::uint8_t>;

inline int ListeningSocket(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0)
        throw std::runtime_error("bind failed");
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

// A loopback port on which nothing listens: connects to it are refused.
inline int RefusingPort() {
    int port = 0;
    int fd = ListeningSocket(port);
    ::close(fd);
    return port;
}

class LoopbackServer {
public:
    static constexpr int kWaitMs = 5000;

    LoopbackServer() {
        listener_ = ListeningSocket(port_);
        if (::listen(listener_, 16) < 0) throw std::runtime_error("listen failed");
    }
    ~LoopbackServer() {
        if (writer_.joinable()) {
            ::shutdown(client_, SHUT_RDWR); // wakes a writer still blocked in its send
            writer_.join();
        }
        CloseClient();
        StopListening();
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int Port() const { return port_; }

    // Accepts the next pending connection (closing the previous one), waiting up to 5 s. Sends on
    // it give up after 5 s without progress.
    bool Accept() {
        CloseClient();
        pollfd entry{listener_, POLLIN, 0};
        if (::poll(&entry, 1, kWaitMs) <= 0) return false;
        client_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client_ < 0) return false;
        timeval limit{kWaitMs / 1000, 0};
        ::setsockopt(client_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        return true;
    }

    // Whether a connection is waiting to be accepted, without waiting.
    bool HasPending() const {
        pollfd entry{listener_, POLLIN, 0};
        return ::poll(&entry, 1, 0) > 0;
    }

    void Send(const Bytes& bytes) {
        if (!TrySend(bytes)) throw std::runtime_error("server send failed");
    }

    // Writes `bytes` in one send from a thread of its own, and waits up to 5 s for that send to
    // finish, so that a burst larger than one receive lies waiting for the client, in full where
    // the socket buffers hold it. FinishSend joins the writer and tells whether every byte went.
    void SendInBackground(Bytes bytes) {
        std::promise<void> done;
        std::future<void> finished = done.get_future();
        writer_ = std::thread([this, bytes = std::move(bytes), done = std::move(done)]() mutable {
            writerSent_ = TrySend(bytes);
            done.set_value();
        });
        finished.wait_for(std::chrono::milliseconds(kWaitMs));
    }

    bool FinishSend() {
        if (writer_.joinable()) writer_.join();
        return writerSent_;
    }

    void SendMessage(const Velmora::Message::NetMessage& message) {
        Send(Tolvik::Network::PackageHandler<>::PackMessage(message));
    }

    // Reads exactly `count` bytes, waiting up to 5 s in all; fewer when the wait runs out.
    Bytes Read(size_t count) {
        Bytes out;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (out.size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd entry{client_, POLLIN, 0};
            if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) break;
            std::uint8_t chunk[4096];
            ssize_t n = ::recv(client_, chunk, std::min(sizeof chunk, count - out.size()), 0);
            if (n <= 0) break;
            out.insert(out.end(), chunk, chunk + n);
        }
        return out;
    }

    // Reads one package and decodes its body.
    Velmora::Message::NetMessage ReadMessage() {
        Bytes header = Read(4);
        if (header.size() != 4) throw std::runtime_error("no package header arrived");
        const std::uint32_t n =
            header[0] | header[1] << 8 | header[2] << 16 | static_cast<std::uint32_t>(header[3]) << 24;
        Bytes body = Read(n);
        if (body.size() != n) throw std::runtime_error("package body cut short");
        return Tolvik::Network::MessageCodec::Decode(body);
    }

    // Bytes that have arrived already, without waiting.
    size_t Available() const {
        pollfd entry{client_, POLLIN, 0};
        if (::poll(&entry, 1, 0) <= 0) return 0;
        std::uint8_t probe[65536];
        ssize_t n = ::recv(client_, probe, sizeof probe, MSG_PEEK | MSG_DONTWAIT);
        return n > 0 ? static_cast<size_t>(n) : 0;
    }

    // Waits up to 5 s for the client to close its end.
    bool ClientClosed() {
        pollfd entry{client_, POLLIN, 0};
        if (::poll(&entry, 1, kWaitMs) <= 0) return false;
        std::uint8_t byte;
        return ::recv(client_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0; // an in-order close or a reset
    }

    // Closes the accepted connection; `reset` aborts it (RST) instead of closing it in order.
    void CloseClient(bool reset = false) {
        if (client_ < 0) return;
        if (reset) {
            linger hard{1, 0};
            ::setsockopt(client_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        }
        ::close(client_);
        client_ = -1;
    }

    void StopListening() {
        if (listener_ < 0) return;
        ::close(listener_);
        listener_ = -1;
    }

private:
    bool TrySend(const Bytes& bytes) const {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::send(client_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    int listener_ = -1;
    int client_ = -1;
    int port_ = 0;
    std::thread writer_;
    bool writerSent_ = false; // written by the writer, read after it is joined
};

} // namespace net_test
