#include "transfer/HttpWebRequestHandler.h"

#include "engine/Debug.h"
#include "engine/File.h"
#include "engine/ThreadPool.h"
#include "engine/WebRequest.h"

#include <curl/curl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace Tolvik {

namespace fs = std::filesystem;

namespace {

struct Transfer {
    CURL* easy = nullptr;
    std::fstream* file = nullptr;
    DownloadInfo* info = nullptr;
    std::atomic<bool>* cancel = nullptr;
    int64_t resumedFrom = 0;
    bool first = true;
    bool stopped = false; // the task stopped reading on purpose (all in, or cancelled)
    std::exception_ptr failure;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    try {
        if (t->cancel->load() || t->info->currentSize.load() >= t->info->totalSize.load()) {
            t->stopped = true;
            return 0;
        }
        if (t->first) {
            t->first = false;
            long status = 0;
            curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
            // A server that ignores the Range header sends the whole file: write it from the start.
            if (t->resumedFrom > 0 && status == 200) {
                t->file->seekp(0);
                fs::resize_file(t->info->path, 0);
                t->info->currentSize = 0;
            }
        }
        t->file->write(data, static_cast<std::streamsize>(n));
        if (!*t->file) throw engine::IOException("Could not write file '" + t->info->path + "'");
        t->info->currentSize += static_cast<int64_t>(n);
        std::this_thread::sleep_for(HttpWebRequestHandler::kChunkPause);
    } catch (...) {
        t->failure = std::current_exception();
        return 0;
    }
    return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (!t->cancel->load()) return 0;
    t->stopped = true;
    return 1;
}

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
    engine::ThreadPool::Shared().Queue([shared, done] {
        Download(shared);
        done->set_value();
    });
}

void HttpWebRequestHandler::Download(const std::shared_ptr<Shared>& shared) {
    engine::InitCurlOnce();
    DownloadInfo& info = *shared->info;
    std::fstream file;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    try {
        fs::path folder = fs::path(info.path).parent_path();
        if (!folder.empty() && !fs::is_directory(folder)) fs::create_directories(folder);
        if (!fs::exists(info.path)) std::ofstream(info.path, std::ios::binary | std::ios::app);
        file.open(info.path, std::ios::binary | std::ios::in | std::ios::out);
        if (!file) throw engine::IOException("Could not open file '" + info.path + "'");

        easy = curl_easy_init();
        if (!easy) throw std::runtime_error("Could not make a request for " + info.url);
        Transfer t;
        t.easy = easy;
        t.file = &file;
        t.info = &info;
        t.cancel = &shared->cancel;
        curl_easy_setopt(easy, CURLOPT_URL, info.url.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, static_cast<long>(kBufferSize));
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &OnProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);
        const int64_t current = info.currentSize.load();
        if (current > 0) {
            file.seekp(static_cast<std::streamoff>(current));
            t.resumedFrom = current;
            headers = curl_slist_append(headers, ("Range: bytes=" + std::to_string(current) + "-").c_str());
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        }
        CURLcode code = curl_easy_perform(easy);
        if (t.failure) std::rethrow_exception(t.failure);
        if (code != CURLE_OK && !t.stopped)
            throw std::runtime_error(info.url + ": " + curl_easy_strerror(code));
        shared->state.store(info.currentSize.load() >= info.totalSize.load() ? DownloadState::done
                                                                             : DownloadState::error);
    } catch (const std::exception& e) {
        // Written straight to the engine log, which takes messages from any thread.
        engine::Debug::LogException(e);
        shared->state.store(DownloadState::error);
    }
    if (file.is_open()) file.close();
    curl_slist_free_all(headers);
    if (easy) curl_easy_cleanup(easy);
}

} // namespace Tolvik
