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
    BodyStream(const DownloadInfo& info, int64_t from, std::vector<uint8_t>& buffer,
               const std::atomic<bool>& cancel)
        : url_(info.url), buffer_(buffer), cancel_(cancel) {
        engine::InitCurlOnce();
        easy_ = curl_easy_init();
        multi_ = curl_multi_init();
        if (!easy_ || !multi_) throw std::runtime_error("Could not make a request for " + url_);
        curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str());
        curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy_, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, static_cast<long>(buffer_.size()));
        curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &BodyStream::OnBody);
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
        if (from > 0) {
            headers_ = curl_slist_append(headers_, ("Range: bytes=" + std::to_string(from) + "-").c_str());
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

private:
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
};

} // namespace

HttpWebRequestHandler::HttpWebRequestHandler() : m_Shared(std::make_shared<Shared>()) {}

HttpWebRequestHandler::~HttpWebRequestHandler() {
    // A dropped handler lets its task end at its next check.
    m_Shared->cancel.store(true);
}

void HttpWebRequestHandler::Start() {
    m_Shared->state.store(DownloadState::downloading);
    m_Shared->cancel.store(false);
    auto done = std::make_shared<std::promise<void>>();
    m_Task = done->get_future().share();
    auto shared = m_Shared;
    auto info = m_Info;
    engine::ThreadPool::Shared().Queue([shared, info, done] {
        Download(*shared, *info);
        done->set_value();
    });
}

void HttpWebRequestHandler::Download(Shared& shared, DownloadInfo& info) {
    DownloadState result = DownloadState::error;
    try {
        result = Copy(shared, info);
    } catch (const std::exception& e) {
        // Written straight to the engine log, which takes messages from any thread.
        engine::Debug::LogException(e);
    }
    // Last, after the file and the transfer are closed: once the main thread sees the state leave
    // downloading, the file is complete on disk and the handler may be started again.
    shared.state.store(result);
}

DownloadState HttpWebRequestHandler::Copy(Shared& shared, DownloadInfo& info) {
    const int64_t total = info.totalSize.load();
    // Every byte is in already (the last attempt lost only the end of its body): nothing is left
    // to ask for, and a request for the range past the end would fail every time.
    if (total > 0 && info.currentSize.load() >= total) return DownloadState::done;
    fs::path folder = fs::path(info.path).parent_path();
    if (!folder.empty() && !fs::is_directory(folder)) fs::create_directories(folder);
    if (!fs::exists(info.path)) std::ofstream(info.path, std::ios::binary | std::ios::app);
    std::fstream file(info.path, std::ios::binary | std::ios::in | std::ios::out);
    if (!file) throw engine::IOException("Could not open file '" + info.path + "'");

    int64_t responseStart = info.currentSize.load();
    bool refused = false;
    {
        BodyStream body(info, responseStart, shared.bufferBytes, shared.cancel);
        file.seekp(static_cast<std::streamoff>(responseStart));
        if (body.WaitForResponse() == 200 && responseStart > 0) {
            // A server that ignores the Range header sends the whole file: write it from the start.
            file.seekp(0);
            fs::resize_file(info.path, 0);
            info.currentSize = 0;
            responseStart = 0;
        }
        // A record of unknown size (0) reads nothing. Otherwise the body is read to its end, so
        // that a body longer than the record is seen.
        while (total > 0 && !shared.cancel.load()) {
            const int64_t left = total - info.currentSize.load();
            size_t n = body.Read(left > 0 ? static_cast<size_t>(std::min<int64_t>(left, kBufferSize)) : 1);
            if (n == 0) break;
            if (static_cast<int64_t>(n) > left) {
                refused = true;
                break;
            }
            file.write(reinterpret_cast<const char*>(shared.bufferBytes.data()),
                       static_cast<std::streamsize>(n));
            file.flush();
            if (!file) throw engine::IOException("Could not write file '" + info.path + "'");
            info.currentSize += static_cast<int64_t>(n);
            std::this_thread::sleep_for(kChunkPause);
        }
    }
    file.close();
    if (file.fail()) throw engine::IOException("Could not write file '" + info.path + "'");
    if (refused) {
        RefuseOversizedBody(info, responseStart);
        return DownloadState::error;
    }
    if (shared.cancel.load()) return DownloadState::error;
    return info.currentSize.load() >= total ? DownloadState::done : DownloadState::error;
}

} // namespace Tolvik
