// A small HTTP/1.1 server on 127.0.0.1 (an ephemeral port), written on raw sockets so that it can
// answer wrongly on purpose: a Range request answered from another byte or for another length, a
// file that changes between requests, a 300 without Location, a body cut short or stalled after
// its headers, a redirect loop. Without a fault it serves its files like a sound server: byte
// ranges, ETag and Last-Modified, If-Range. One request per connection (Connection: close).
// Every wait inside is bounded; the destructor ends every connection.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace transfertest {

// `size` bytes from a xorshift generator: no short period, so an offset error never compares equal.
inline std::string RandomBytes(size_t size, uint64_t seed) {
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + 0x1234567ull;
    if (x == 0) x = 1;
    std::string out(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        out[i] = static_cast<char>(x >> 56);
    }
    return out;
}

enum class Fault {
    None,
    RangeShifted,          // 206 whose range starts later than the byte asked for (body from there)
    WrongTotal,            // 206 from the right byte, stating another length for the file
    NoLocation300,         // 300 with an HTML page and no Location
    Change,                // the file changes (same length, new ETag) first; then a sound answer
    ChangeIgnoringIfRange, // the file changes (same length) and a Range is answered with 206 anyway
    ChangeShorter,         // the file changes to a shorter one and a Range is answered with 206 anyway
    IgnoreRange,           // 200 with the whole file whatever was asked
    CutBody,               // the body stops part way (the connection closes)
    StallAfterHeaders,     // headers, then nothing until the client goes or the stall ends
    StallMidBody,          // headers and a third of the body, then as StallAfterHeaders
    Unasked206,            // 206 with a part of the file, whether a Range was asked for or not
    RedirectOnce,          // 302 to the same file
    RedirectLoop,          // 302 to the same file, every time
    ServerError,           // 500 with a page
    LongerBody,            // the answer carries more bytes than it should
    OtherSuccess,          // 203 with the whole file
};

class FaultServer {
public:
    struct Seen {
        std::string name;
        std::string range;
        std::string ifRange;
        Fault fault;
    };

    FaultServer() {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listen_, 64);
        socklen_t len = sizeof addr;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        accept_ = std::thread([this] { AcceptLoop(); });
    }
    ~FaultServer() {
        stop_ = true;
        accept_.join();
        for (auto& c : connections_)
            c.thread.join();
        ::close(listen_);
    }
    FaultServer(const FaultServer&) = delete;
    FaultServer& operator=(const FaultServer&) = delete;

    std::string Url(const std::string& name) const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/f/" + name;
    }

    // Serves `content` at Url(name) as a new version (a new ETag and Last-Modified).
    void SetFile(const std::string& name, std::string content) {
        std::lock_guard lock(mutex_);
        File& f = files_[name];
        f.content = std::move(content);
        ++f.version;
    }
    std::string Content(const std::string& name) const {
        std::lock_guard lock(mutex_);
        auto it = files_.find(name);
        return it == files_.end() ? std::string() : it->second.content;
    }
    // The faults of the next requests for `name`, in order; after them, `chooser` (or none).
    void QueueFaults(const std::string& name, std::vector<Fault> faults) {
        std::lock_guard lock(mutex_);
        auto& q = files_[name].queued;
        q.insert(q.end(), faults.begin(), faults.end());
    }
    // Picks the fault of every request without a queued one (called under the server's lock).
    void SetChooser(std::function<Fault(const std::string& name)> chooser) {
        std::lock_guard lock(mutex_);
        chooser_ = std::move(chooser);
    }
    // How long a stall lasts at most before the server closes the connection.
    void SetStall(std::chrono::milliseconds stall) { stallMs_ = static_cast<int>(stall.count()); }
    // Makes the ETag weak (W/"...") or leaves it out (with Last-Modified kept).
    void SetValidators(bool etag, bool weak) {
        sendEtag_ = etag;
        weakEtag_ = weak;
    }

    std::vector<Seen> Requests() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    std::vector<Seen> RequestsFor(const std::string& name) const {
        std::vector<Seen> out;
        for (const auto& s : Requests())
            if (s.name == name) out.push_back(s);
        return out;
    }
    // Ends every stall at once.
    void EndStalls() { endStalls_ = true; }

private:
    struct File {
        std::string content;
        int version = 0;
        std::deque<Fault> queued;
        uint64_t changes = 0;
    };

    std::string EtagOf(const File& f) const {
        return (weakEtag_ ? "W/\"v" : "\"v") + std::to_string(f.version) + "\"";
    }
    static std::string LastModifiedOf(const File& f) {
        int day = 1 + f.version % 28;
        int hour = (f.version / 28) % 24;
        char text[64];
        std::snprintf(text, sizeof text, "Mon, %02d Feb 2026 %02d:00:00 GMT", day, hour);
        return text;
    }

    void AcceptLoop() {
        while (!stop_) {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            int c = ::accept(listen_, nullptr, nullptr);
            if (c < 0) continue;
            // Connections that have ended are joined as new ones come.
            for (auto it = connections_.begin(); it != connections_.end();) {
                if (it->done->load()) {
                    it->thread.join();
                    it = connections_.erase(it);
                } else {
                    ++it;
                }
            }
            auto done = std::make_shared<std::atomic<bool>>(false);
            connections_.push_back({std::thread([this, c, done] {
                                        Handle(c);
                                        ::close(c);
                                        done->store(true);
                                    }),
                                    done});
        }
    }

    bool SendAll(int c, const std::string& data) {
        for (size_t sent = 0; sent < data.size();) {
            pollfd p{c, POLLOUT, 0};
            if (stop_ || ::poll(&p, 1, 5000) <= 0) return false;
            ssize_t n = ::send(c, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    static std::string Header(const std::string& request, const std::string& name) {
        size_t at = 0;
        while ((at = request.find("\r\n", at)) != std::string::npos) {
            at += 2;
            if (request.compare(at, name.size(), name) == 0 &&
                request.compare(at + name.size(), 2, ": ") == 0) {
                size_t start = at + name.size() + 2;
                return request.substr(start, request.find("\r\n", start) - start);
            }
        }
        return "";
    }

    static std::string Response(const std::string& status, const std::vector<std::string>& headers,
                                size_t length) {
        std::string out = "HTTP/1.1 " + status + "\r\n";
        for (const auto& h : headers)
            out += h + "\r\n";
        out += "Content-Length: " + std::to_string(length) + "\r\nConnection: close\r\n\r\n";
        return out;
    }

    void Handle(int c) {
        std::string request;
        char buf[4096];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            pollfd q{c, POLLIN, 0};
            if (stop_ || ::poll(&q, 1, 5000) <= 0) return;
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) return;
            request.append(buf, static_cast<size_t>(n));
        }
        // "GET /f/<name>[?query] HTTP/1.1"
        size_t sp1 = request.find(' ');
        size_t sp2 = request.find(' ', sp1 + 1);
        if (sp1 == std::string::npos || sp2 == std::string::npos) return;
        std::string target = request.substr(sp1 + 1, sp2 - sp1 - 1);
        std::string name = target.rfind("/f/", 0) == 0 ? target.substr(3, target.find('?') - 3) : "";
        std::string range = Header(request, "Range");
        std::string ifRange = Header(request, "If-Range");

        std::string content, etag, lastModified;
        Fault fault = Fault::None;
        {
            std::lock_guard lock(mutex_);
            auto it = files_.find(name);
            if (it == files_.end()) {
                SendAll(c, Response("404 Not Found", {}, 0));
                return;
            }
            File& f = it->second;
            if (!f.queued.empty()) {
                fault = f.queued.front();
                f.queued.pop_front();
            } else if (chooser_) {
                fault = chooser_(name);
            }
            if (fault == Fault::Change || fault == Fault::ChangeIgnoringIfRange ||
                fault == Fault::ChangeShorter) {
                size_t size = f.content.size();
                if (fault == Fault::ChangeShorter) size = size > 1 ? size / 2 : 0;
                f.content = RandomBytes(size, 0xC0FFEEull + (++f.changes) * 7919ull + f.content.size());
                ++f.version;
            }
            content = f.content;
            etag = EtagOf(f);
            lastModified = LastModifiedOf(f);
            seen_.push_back({name, range, ifRange, fault});
        }
        const std::string url = "http://127.0.0.1:" + std::to_string(port_) + "/f/" + name;
        std::vector<std::string> validators;
        if (sendEtag_) validators.push_back("ETag: " + etag);
        validators.push_back("Last-Modified: " + lastModified);

        switch (fault) {
        case Fault::NoLocation300: {
            std::string page =
                "<html><body>Choose one: <a href=\"/a\">a</a> <a href=\"/b\">b</a></body></html>";
            SendAll(c, Response("300 Multiple Choices", {"Content-Type: text/html"}, page.size()) + page);
            return;
        }
        case Fault::RedirectOnce:
        case Fault::RedirectLoop:
            SendAll(c, Response("302 Found", {"Location: " + url + "?again"}, 0));
            return;
        case Fault::ServerError: {
            std::string page = "<html>internal error</html>";
            SendAll(c,
                    Response("500 Internal Server Error", {"Content-Type: text/html"}, page.size()) + page);
            return;
        }
        default:
            break;
        }

        // The range asked for: "bytes=a-" or "bytes=a-b".
        const int64_t size = static_cast<int64_t>(content.size());
        int64_t first = -1, last = size - 1;
        if (range.rfind("bytes=", 0) == 0) {
            std::string spec = range.substr(6);
            size_t dash = spec.find('-');
            try {
                first = std::stoll(spec.substr(0, dash));
                if (dash != std::string::npos && dash + 1 < spec.size())
                    last = std::min<int64_t>(std::stoll(spec.substr(dash + 1)), size - 1);
            } catch (...) {
                first = -1;
            }
        }
        const bool validatorMatches = ifRange.empty() || ifRange == etag || ifRange == lastModified;
        if (fault == Fault::Unasked206 && first < 0) first = size / 2;
        bool partial =
            first >= 0 && fault != Fault::IgnoreRange && fault != Fault::OtherSuccess &&
            (validatorMatches || fault == Fault::ChangeIgnoringIfRange || fault == Fault::ChangeShorter);
        if (partial && first >= size) {
            SendAll(c, Response("416 Range Not Satisfiable",
                                {"Content-Range: bytes */" + std::to_string(size)}, 0));
            return;
        }
        std::string status = "200 OK";
        std::vector<std::string> headers = validators;
        std::string body = content;
        if (partial) {
            int64_t from = first;
            int64_t stated = size;
            if (fault == Fault::RangeShifted) from = std::min<int64_t>(first + 1 + (size - first) / 3, last);
            if (fault == Fault::WrongTotal) stated = size + 7;
            status = "206 Partial Content";
            headers.push_back("Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(last) +
                              "/" + std::to_string(stated));
            body = content.substr(static_cast<size_t>(from), static_cast<size_t>(last - from + 1));
        } else if (fault == Fault::OtherSuccess) {
            status = "203 Non-Authoritative Information";
        }
        if (fault == Fault::LongerBody) body += RandomBytes(97, static_cast<uint64_t>(size));
        const std::string head = Response(status, headers, body.size());
        if (fault == Fault::StallAfterHeaders || fault == Fault::StallMidBody) {
            if (!SendAll(c, fault == Fault::StallMidBody ? head + body.substr(0, body.size() / 3) : head))
                return;
            // Holds the connection until the client goes away, the stall ends or the server stops.
            auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(stallMs_.load());
            while (!stop_ && !endStalls_ && std::chrono::steady_clock::now() < end) {
                pollfd q{c, POLLIN, 0};
                if (::poll(&q, 1, 20) > 0) {
                    char b[256];
                    if (::recv(c, b, sizeof b, 0) <= 0) return;
                }
            }
            return;
        }
        if (fault == Fault::CutBody) {
            SendAll(c, head + body.substr(0, body.size() / 3));
            return;
        }
        SendAll(c, head + body);
    }

    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> endStalls_{false};
    std::atomic<int> stallMs_{30000};
    std::atomic<bool> sendEtag_{true};
    std::atomic<bool> weakEtag_{false};
    std::thread accept_;
    mutable std::mutex mutex_;
    struct Connection {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Connection> connections_; // the accept thread's only
    std::map<std::string, File> files_;
    std::vector<Seen> seen_;
    std::function<Fault(const std::string&)> chooser_;
};

} // namespace transfertest
