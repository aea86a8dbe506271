// A real HTTP server on 127.0.0.1 (an ephemeral port, or a given one) inside the test process,
// playing the hot-update server: it serves the package at its path with byte ranges (HEAD too),
// can hold a body after a given number of bytes until the test lets it go, and records what it
// was asked.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/FirstScript.h"
#include "engine/Engine.h"
#include "engine/WebRequest.h"

namespace boottest {

class BootServer {
public:
    struct Seen {
        std::string method, path, range, body;
    };

    // How HEAD requests for the package are answered.
    enum class HeadMode { Normal, NoContentLength };

    explicit BootServer(int port = 0) {
        server.Get(FirstScript::kHotUpdatePackagePath,
                   [this](const httplib::Request& req, httplib::Response& res) { ServePackage(req, res); });
        server.Post("/hello/getUsers", [this](const httplib::Request& req, httplib::Response& res) {
            Record(req);
            std::lock_guard lock(mutex_);
            res.status = versionStatus_;
            res.set_content("users for " + req.body, "text/plain");
        });
        server.set_keep_alive_timeout(1);
        if (port == 0) {
            port_ = server.bind_to_any_port("127.0.0.1");
        } else if (server.bind_to_port("127.0.0.1", port)) {
            port_ = port;
        }
        if (port_ <= 0) return;
        thread_ = std::thread([this] { server.listen_after_bind(); });
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!server.is_running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }
    ~BootServer() {
        Release();
        server.stop();
        if (thread_.joinable()) thread_.join();
    }

    bool Listening() const { return port_ > 0; }
    int Port() const { return port_; }

    // The package served; empty: 404. `holdAt` >= 0 holds the body after that many bytes until Release().
    void SetPackage(std::string bytes, long holdAt = -1) {
        std::lock_guard lock(mutex_);
        package_ = std::move(bytes);
        holdAt_ = holdAt;
    }
    void SetHeadMode(HeadMode mode) {
        std::lock_guard lock(mutex_);
        headMode_ = mode;
    }
    // The status the version service answers with.
    void SetVersionStatus(int status) {
        std::lock_guard lock(mutex_);
        versionStatus_ = status;
    }
    void Release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        releasedCv_.notify_all();
    }

    void Record(const httplib::Request& req) {
        std::lock_guard lock(mutex_);
        seen_.push_back({req.method, req.path, req.get_header_value("Range"), req.body});
    }
    std::vector<Seen> Requests() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    int Count(const std::string& method) const {
        int n = 0;
        for (const Seen& s : Requests())
            n += s.method == method;
        return n;
    }

    httplib::Server server;

private:
    void ServePackage(const httplib::Request& req, httplib::Response& res) {
        Record(req);
        std::unique_lock lock(mutex_);
        if (package_.empty()) {
            res.status = 404;
            res.set_content("no package", "text/plain");
            return;
        }
        if (req.method == "HEAD" && headMode_ == HeadMode::NoContentLength) {
            // A chunked answer announces no length.
            res.set_chunked_content_provider("application/zip", [](size_t, httplib::DataSink& sink) {
                sink.done();
                return true;
            });
            return;
        }
        if (holdAt_ < 0 || req.method == "HEAD") {
            res.set_content(package_, "application/zip");
            return;
        }
        const std::string content = package_;
        size_t hold = static_cast<size_t>(holdAt_);
        res.set_content_provider(
            content.size(), "application/zip",
            [this, content, hold](size_t offset, size_t length, httplib::DataSink& sink) {
                if (offset < hold) {
                    size_t n = std::min(length, hold - offset);
                    return sink.write(content.data() + offset, n);
                }
                {
                    // Bounded: a test that never lets go still ends.
                    std::unique_lock held(mutex_);
                    releasedCv_.wait_for(held, std::chrono::seconds(10), [this] { return released_; });
                }
                return sink.write(content.data() + offset, std::min(length, content.size() - offset));
            });
    }

    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable releasedCv_;
    bool released_ = false;
    std::string package_;
    long holdAt_ = -1;
    HeadMode headMode_ = HeadMode::Normal;
    int versionStatus_ = 200;
    std::vector<Seen> seen_;
};

// Runs frames (each after a bounded wait for network activity) until `done` answers true or
// `maxFrames` frames have run. Answers the last `done`.
template <class Done>
bool RunFramesUntil(engine::Engine& eng, Done done, int maxFrames = 1000) {
    for (int i = 0; i < maxFrames; ++i) {
        if (done()) return true;
        engine::WebRequest::WaitForNetwork(10);
        eng.RunFrame(1.0f / 60);
    }
    return done();
}

} // namespace boottest
