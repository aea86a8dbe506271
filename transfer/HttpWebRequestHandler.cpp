#include "transfer/HttpWebRequestHandler.h"

#include "engine/Debug.h"
#include "engine/File.h"
#include "engine/ThreadPool.h"
#include "engine/WebRequest.h"

#include <algorithm>
#include <cstring>
#include <curl/curl.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace Tolvik {

namespace fs = std::filesystem;

namespace {

// The body of one response as the task reads it. libcurl's multi interface runs on the task's
// thread and delivers into the read buffer only while a read is asked for: between reads, and
// during the pause after each, the data waits in the socket instead of in memory.
class BodyStream {
public:
    BodyStream(const std::string& url, int64_t from, const std::string& validator, long stallSeconds,
               std::vector<uint8_t>& buffer, const std::atomic<bool>& cancel)
        : url_(url), buffer_(buffer), cancel_(cancel) {
        engine::InitCurlOnce();
        easy_ = curl_easy_init();
        multi_ = curl_multi_init();
        if (!easy_ || !multi_) throw std::runtime_error("Could not make a request for " + url_);
        curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str());
        curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, static_cast<long>(HttpWebRequestHandler::kRedirectLimit));
        // No byte for the stall limit ends the attempt (paused transfers are not measured).
        curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME, stallSeconds);
        curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &BodyStream::OnHeader);
        curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy_, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, static_cast<long>(buffer_.size()));
        curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &BodyStream::OnBody);
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
        if (from > 0) {
            headers_ = curl_slist_append(headers_, ("Range: bytes=" + std::to_string(from) + "-").c_str());
            if (!validator.empty())
                headers_ = curl_slist_append(headers_, ("If-Range: " + validator).c_str());
            curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
        }
        curl_multi_add_handle(multi_, easy_);
    }
    ~BodyStream() {
        if (multi_ && easy_) curl_multi_remove_handle(multi_, easy_);
        if (easy_) curl_easy_cleanup(easy_);
        if (multi_) curl_multi_cleanup(multi_);
        curl_slist_free_all(headers_);
    }
    BodyStream(const BodyStream&) = delete;
    BodyStream& operator=(const BodyStream&) = delete;

    // Waits until the final response's body begins (its status and headers are in) or the
    // transfer ends, and answers the status. Throws when the transfer fails first (no connection,
    // an error status, a URL that is not HTTP).
    long WaitForResponse() {
        filled_ = 0;
        most_ = 0; // the first body bytes pause the transfer until the first read
        while (!paused_ && !ended_ && !cancel_.load())
            Pump(true);
        if (ended_ && result_ != CURLE_OK) Fail();
        long status = 0;
        curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
        return status;
    }

    // Gathers what the transfer delivers into the buffer, waiting for the first bytes, until at
    // least `most` are in (or the buffer is full) or nothing more has arrived. Answers the count;
    // 0 once the body has ended or the task is cancelled. Throws when the transfer fails.
    size_t Read(size_t most) {
        filled_ = 0;
        most_ = std::min(most, buffer_.size());
        if (paused_) {
            // Hands over what libcurl kept back when the last read was full.
            paused_ = false;
            curl_easy_pause(easy_, CURLPAUSE_CONT);
        }
        while (!paused_ && filled_ < most_ && !ended_ && !cancel_.load()) {
            size_t before = filled_;
            Pump(filled_ == 0);
            if (filled_ > 0 && filled_ == before) break;
        }
        if (filled_ == 0 && ended_ && result_ != CURLE_OK) Fail();
        return cancel_.load() ? 0 : filled_;
    }

    // A header of the final response (names compared without case), or "".
    std::string Header(const std::string& name) const {
        for (const auto& [n, v] : headers)
            if (engine::SameHeaderName(n, name)) return v;
        return "";
    }

private:
    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<BodyStream*>(user);
        std::string line(data, size * count);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (line.rfind("HTTP/", 0) == 0) {
            // A new response (after a redirect or an interim 1xx): its headers replace the last.
            self->headers.clear();
        } else if (size_t colon = line.find(':'); colon != std::string::npos) {
            size_t start = line.find_first_not_of(" \t", colon + 1);
            self->headers.emplace_back(line.substr(0, colon),
                                       start == std::string::npos ? "" : line.substr(start));
        }
        return size * count;
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<BodyStream*>(user);
        size_t n = size * count;
        if (self->filled_ >= self->most_ || self->filled_ + n > self->buffer_.size()) {
            // Full: libcurl keeps the data and stops reading until the next read.
            self->paused_ = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        std::memcpy(self->buffer_.data() + self->filled_, data, n);
        self->filled_ += n;
        return n;
    }

    // One step of the transfer; with `wait`, first a bounded wait for activity (so that a cancel
    // is seen within it).
    void Pump(bool wait) {
        if (wait) curl_multi_poll(multi_, nullptr, 0, kWaitMs, nullptr);
        int running = 0;
        curl_multi_perform(multi_, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            ended_ = true;
            result_ = msg->data.result;
        }
    }

    [[noreturn]] void Fail() const { throw std::runtime_error(url_ + ": " + curl_easy_strerror(result_)); }

    static constexpr int kWaitMs = 100;

    std::string url_;
    std::vector<uint8_t>& buffer_;
    const std::atomic<bool>& cancel_;
    CURL* easy_ = nullptr;
    CURLM* multi_ = nullptr;
    curl_slist* headers_ = nullptr;
    size_t filled_ = 0;
    size_t most_ = 0;
    bool paused_ = false;
    bool ended_ = false;
    CURLcode result_ = CURLE_OK;

public:
    std::vector<std::pair<std::string, std::string>> headers; // of the final response
};

} // namespace

HttpWebRequestHandler::HttpWebRequestHandler() : m_Shared(std::make_shared<Shared>()) {}

HttpWebRequestHandler::~HttpWebRequestHandler() {
    // A dropped handler lets its task end at its next check, writing nothing more.
    Cancel();
}

void HttpWebRequestHandler::Cancel() {
    // Waits for a chunk being written: once this returns the task writes nothing more.
    std::lock_guard lock(m_Shared->guard);
    m_Shared->cancelled = true;
    m_Shared->cancel.store(true);
}

void HttpWebRequestHandler::Start() {
    // libcurl's global state is made here, on the main thread, before any task uses it.
    engine::InitCurlOnce();
    std::string validator;
    {
        std::lock_guard lock(m_Shared->guard);
        validator = m_Shared->validator;
    }
    if (m_Task.valid() && m_Task.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        // A cancelled task still runs: the new one gets a state, a flag and a buffer of its own.
        m_Shared = std::make_shared<Shared>();
    }
    Shared& shared = *m_Shared;
    shared.cancel.store(false);
    {
        std::lock_guard lock(shared.guard);
        shared.cancelled = false;
        shared.validator = validator;
    }
    shared.url = m_Info->url;
    shared.path = m_Info->path;
    shared.totalSize = m_Info->totalSize.load();
    shared.stallSeconds = static_cast<long>(std::max<std::chrono::seconds::rep>(1, stallLimit.count()));
    shared.throttle = m_LogThrottle;
    shared.state.store(DownloadState::downloading);
    auto done = std::make_shared<std::promise<void>>();
    m_Task = done->get_future().share();
    auto task = m_Shared;
    auto info = m_Info;
    engine::ThreadPool::Shared().Queue([task, info, done] {
        Download(*task, *info);
        done->set_value();
    });
}

void HttpWebRequestHandler::Download(Shared& shared, DownloadInfo& info) {
    DownloadState result = DownloadState::error;
    try {
        result = Copy(shared, info);
    } catch (const std::exception& e) {
        // Written straight to the engine log, which takes messages from any thread; a download
        // that fails again and again writes one line per second at most.
        int held = 0;
        if (!shared.cancel.load() && shared.throttle->Allow(held))
            engine::Debug::LogException(e, held ? std::to_string(held) + " more failures" : "");
    }
    // Last, after the file and the transfer are closed: once the main thread sees the state leave
    // downloading, the file is complete on disk and the handler may be started again.
    shared.state.store(result);
}

DownloadState HttpWebRequestHandler::Copy(Shared& shared, DownloadInfo& info) {
    const int64_t total = shared.totalSize;
    const std::string& path = shared.path;
    // Runs `write` (a change of the file or of the record) unless the task has been cancelled;
    // false when it has.
    auto guarded = [&shared](auto&& write) {
        std::lock_guard lock(shared.guard);
        if (shared.cancelled) return false;
        write();
        return true;
    };
    int64_t responseStart = 0;
    std::fstream file;
    bool opened = guarded([&] {
        responseStart = info.currentSize.load();
        fs::path folder = fs::path(path).parent_path();
        if (!folder.empty() && !fs::is_directory(folder)) fs::create_directories(folder);
        if (!fs::exists(path)) std::ofstream(path, std::ios::binary | std::ios::app);
        file.open(path, std::ios::binary | std::ios::in | std::ios::out);
    });
    if (!opened) return DownloadState::error;
    // Every byte is in already (the last attempt lost only the end of its body): nothing is left
    // to ask for, and a request for the range past the end would fail every time.
    if (total > 0 && responseStart >= total) return DownloadState::done;
    if (!file) throw engine::IOException("Could not open file '" + path + "'");

    int64_t written = responseStart; // the file's bytes that count, as this task sees them
    bool refused = false;
    {
        std::string validator;
        {
            std::lock_guard lock(shared.guard);
            validator = shared.validator;
        }
        BodyStream body(shared.url, responseStart, validator, shared.stallSeconds, shared.bufferBytes,
                        shared.cancel);
        file.seekp(static_cast<std::streamoff>(responseStart));
        const long status = body.WaitForResponse();
        if (shared.cancel.load()) return DownloadState::error;
        std::string refusal = RefusalOf(status, responseStart, total, body.Header("Content-Range"),
                                        body.Header("ETag"), responseStart > 0 ? validator : "");
        if (!refusal.empty()) throw std::runtime_error("Download of " + shared.url + " refused: " + refusal);
        if (status == 200) {
            std::string next = ResumeValidator(body.Header("ETag"), body.Header("Last-Modified"));
            bool restart = responseStart > 0;
            bool kept = guarded([&] {
                shared.validator = next;
                if (!restart) return;
                // A server that ignores the Range header (or a file changed since, sent whole for
                // If-Range) sends the whole file: write it from the start.
                file.seekp(0);
                fs::resize_file(path, 0);
                info.currentSize = 0;
            });
            if (!kept) return DownloadState::error;
            if (restart) responseStart = written = 0;
        }
        // A record of unknown size (0) reads nothing. Otherwise the body is read to its end, so
        // that a body longer than the record is seen.
        while (total > 0 && !shared.cancel.load()) {
            const int64_t left = total - written;
            size_t n = body.Read(left > 0 ? static_cast<size_t>(std::min<int64_t>(left, kBufferSize)) : 1);
            if (n == 0) break;
            if (static_cast<int64_t>(n) > left) {
                refused = true;
                break;
            }
            if (auto slow = beforeChunkWrite) slow();
            bool kept = guarded([&] {
                file.write(reinterpret_cast<const char*>(shared.bufferBytes.data()),
                           static_cast<std::streamsize>(n));
                file.flush();
                if (!file) throw engine::IOException("Could not write file '" + path + "'");
                written += static_cast<int64_t>(n);
                info.currentSize = written;
            });
            if (!kept) break;
            std::this_thread::sleep_for(kChunkPause);
        }
    }
    file.close();
    if (file.fail()) throw engine::IOException("Could not write file '" + path + "'");
    if (refused) {
        guarded([&] { RefuseOversizedBody(info, responseStart); });
        return DownloadState::error;
    }
    if (shared.cancel.load()) return DownloadState::error;
    return written >= total ? DownloadState::done : DownloadState::error;
}

} // namespace Tolvik
