// A real HTTP server on 127.0.0.1 (an ephemeral port) inside the test process, serving files
// from memory with byte ranges, and recording what it was asked.
#pragma once

#include "engine/Engine.h"
#include "engine/WebRequest.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <httplib.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace transfertest {

// Holds a response back until the test opens it; every wait on it is bounded.
class Gate {
public:
    void Open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    void Wait() {
        std::unique_lock lock(mutex_);
        opened_.wait_for(lock, std::chrono::seconds(10), [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

class LoopbackServer {
public:
    struct Seen {
        std::string method;
        std::string path;
        std::string range;
        std::string body;
        std::string query;
    };

    LoopbackServer() {
        server.Get("/files/(.*)",
                   [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res); });
        // /redirect/<n>/<name> redirects n times before it reaches /files/<name>.
        server.Get(R"(/redirect/(\d+)/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            Record(req);
            int left = std::stoi(req.matches[1].str());
            std::string name = req.matches[2].str();
            res.set_redirect(left <= 1 ? FileUrl(name)
                                       : Url("/redirect/" + std::to_string(left - 1) + "/" + name));
        });
        server.set_keep_alive_timeout(1);
        port_ = server.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server.listen_after_bind(); });
        // stop() is only heard once the accept loop runs: wait for it, bounded.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!server.is_running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }
    ~LoopbackServer() {
        {
            std::lock_guard lock(mutex_);
            for (auto& [name, file] : files_)
                if (file.holdEnd) file.holdEnd->Open();
        }
        server.stop();
        thread_.join();
    }

    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::string FileUrl(const std::string& name) const { return Url("/files/" + name); }

    // Serves `content` at /files/<name>. With `cutAt` >= 0 the first request is cut off after
    // that many bytes of the file (the connection closes mid-body).
    void AddFile(const std::string& name, std::string content, long cutAt = -1) {
        std::lock_guard lock(mutex_);
        files_[name] = {std::move(content), cutAt, 0, nullptr};
    }
    // Serves `content` at /files/<name> chunked, without a Content-Length, in chunks of `piece`
    // bytes, ignoring Range headers. With `holdEnd` the terminating chunk waits for the gate; with
    // `cutAt` >= 0 the first response is cut off after that many bytes, before its terminator.
    void AddChunkedFile(const std::string& name, std::string content, size_t piece,
                        std::shared_ptr<Gate> holdEnd = nullptr, long cutAt = -1) {
        std::lock_guard lock(mutex_);
        files_[name] = {std::move(content), cutAt, piece, std::move(holdEnd)};
    }

    void Record(const httplib::Request& req) {
        std::lock_guard lock(mutex_);
        std::string query;
        for (const auto& [k, v] : req.params)
            query += (query.empty() ? "" : "&") + k + "=" + v;
        seen_.push_back({req.method, req.path, req.get_header_value("Range"), req.body, query});
    }
    std::vector<Seen> Requests() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    std::vector<std::string> RangesFor(const std::string& path) const {
        std::vector<std::string> out;
        for (const auto& s : Requests())
            if (s.path == path) out.push_back(s.range);
        return out;
    }

    httplib::Server server;

private:
    struct File {
        std::string content;
        long cutAt = -1;
        size_t piece = 0; // > 0: chunked
        std::shared_ptr<Gate> holdEnd;
    };

    void Serve(const httplib::Request& req, httplib::Response& res) {
        Record(req);
        std::lock_guard lock(mutex_);
        auto it = files_.find(req.matches[1].str());
        if (it == files_.end()) {
            res.status = 404;
            res.set_content("no such file", "text/plain");
            return;
        }
        File& file = it->second;
        if (file.piece > 0) {
            // The library would answer a Range request with a bare 206 (no Content-Range): this
            // file ignores ranges, as documented, and answers 200.
            const_cast<httplib::Request&>(req).ranges.clear();
            auto content = std::make_shared<const std::string>(file.content);
            const size_t end = file.cutAt >= 0 ? static_cast<size_t>(file.cutAt) : content->size();
            const bool cut = file.cutAt >= 0;
            file.cutAt = -1;
            res.set_chunked_content_provider(
                "application/octet-stream", [content, end, cut, piece = file.piece,
                                             hold = file.holdEnd](size_t offset, httplib::DataSink& sink) {
                    if (offset < end)
                        return sink.write(content->data() + offset, std::min(piece, end - offset));
                    if (cut) return false;
                    if (hold) hold->Wait();
                    sink.done();
                    return true;
                });
            return;
        }
        if (file.cutAt < 0) {
            res.set_content(file.content, "application/octet-stream");
            return;
        }
        // Cut this response once; later requests get the whole range.
        size_t cut = static_cast<size_t>(file.cutAt);
        file.cutAt = -1;
        const std::string content = file.content;
        res.set_content_provider(content.size(), "application/octet-stream",
                                 [content, cut](size_t offset, size_t length, httplib::DataSink& sink) {
                                     size_t end = std::min(offset + length, cut);
                                     if (offset < end) sink.write(content.data() + offset, end - offset);
                                     return offset + length <= cut;
                                 });
    }

    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::map<std::string, File> files_;
    std::vector<Seen> seen_;
};

// Runs frames (each after a bounded wait for network activity) until `done` answers true or
// `maxFrames` frames have run. Answers the last `done`.
template <class Done>
bool RunFramesUntil(engine::Engine& eng, Done done, int maxFrames = 2000) {
    for (int i = 0; i < maxFrames; ++i) {
        if (done()) return true;
        engine::WebRequest::WaitForNetwork(20);
        eng.RunFrame(0.016f);
    }
    return done();
}

// Runs frames (each after a bounded wait for network activity) until `done` answers true or
// `seconds` have passed; for work on other threads, which frames do not count. Answers the last `done`.
template <class Done>
bool RunFramesWithin(engine::Engine& eng, Done done, int seconds = 20) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        engine::WebRequest::WaitForNetwork(5);
        eng.RunFrame(0.016f);
        std::this_thread::yield();
    }
    return done();
}

inline std::string Pattern(size_t size, char seed = 'a') {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>(seed + static_cast<char>(i % 23));
    return s;
}

} // namespace transfertest
