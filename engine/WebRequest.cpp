#include "engine/WebRequest.h"

#include "engine/Debug.h"
#include "engine/Engine.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <curl/curl.h>
#include <mutex>
#include <stdexcept>

namespace engine {

namespace {

std::atomic<NetworkReachability> g_reachability{NetworkReachability::ReachableViaLocalAreaNetwork};

std::string Trim(std::string s) {
    auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!s.empty() && space(s.back()))
        s.pop_back();
    size_t start = 0;
    while (start < s.size() && space(s[start]))
        ++start;
    return s.substr(start);
}

} // namespace

bool SameHeaderName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The running engine's transfers: one curl multi handle pumped by the engine's frame-start hook,
// which owns it, so it goes with the engine.
struct WebRequestPump {
    CURLM* multi = nullptr;
    std::vector<std::shared_ptr<WebRequest>> active;

    WebRequestPump() {
        InitCurlOnce();
        multi = curl_multi_init();
    }
    ~WebRequestPump() {
        // The engine is going: end what still runs without calling back into a dead frame loop.
        for (auto& r : active) {
            Detach(*r);
            r->result_ = WebRequestResult::ConnectionError;
            r->error_ = "Request aborted";
            r->aborted_ = true;
        }
        // Listeners may own what owns the request: drop them so nothing is kept in a cycle.
        for (auto& r : active) {
            auto listeners = std::move(r->completedListeners_);
            r->completedListeners_.clear();
            auto headers = std::move(r->headersListener_);
            r->headersListener_ = nullptr;
        }
        curl_multi_cleanup(multi);
    }

    void Detach(WebRequest& r) {
        if (!r.easy_) return;
        curl_multi_remove_handle(multi, r.easy_);
        curl_easy_cleanup(r.easy_);
        r.easy_ = nullptr;
        curl_slist_free_all(r.headerList_);
        r.headerList_ = nullptr;
    }

    void Pump() {
        // Requests aborted since the last pump end first, before more of their data is read.
        for (size_t i = 0; i < active.size();) {
            if (active[i]->aborted_) {
                auto r = active[i];
                active.erase(active.begin() + static_cast<std::ptrdiff_t>(i));
                Detach(*r);
                r->Finish(WebRequestResult::ConnectionError, "Request aborted");
                continue;
            }
            ++i;
        }
        if (active.empty()) return;
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            auto it = std::find_if(active.begin(), active.end(),
                                   [&](const auto& r) { return r->easy_ == msg->easy_handle; });
            if (it == active.end()) continue;
            auto r = *it;
            active.erase(it);
            Complete(*r, msg->data.result);
        }
    }

    void Complete(WebRequest& r, CURLcode code) {
        long status = 0;
        curl_easy_getinfo(r.easy_, CURLINFO_RESPONSE_CODE, &status);
        curl_off_t connectTime = 0;
        curl_easy_getinfo(r.easy_, CURLINFO_CONNECT_TIME_T, &connectTime);
        if (code == CURLE_OK || !r.headersDelivered_) r.responseCode_ = status;
        std::string curlError = curl_easy_strerror(code);
        Detach(r);
        if (code == CURLE_OK) {
            r.DeliverHeaders();
            if (r.responseCode_ >= 400) {
                r.Finish(WebRequestResult::ProtocolError, "HTTP/1.1 " + std::to_string(r.responseCode_));
                return;
            }
            if (r.downloadHandler) r.downloadHandler->CompleteContent();
            r.Finish(WebRequestResult::Success, "");
            return;
        }
        if (r.aborted_ || code == CURLE_ABORTED_BY_CALLBACK) {
            r.Finish(WebRequestResult::ConnectionError, "Request aborted");
            return;
        }
        if (r.refused_ || code == CURLE_WRITE_ERROR) {
            r.Finish(WebRequestResult::DataProcessingError, "Failed to receive data");
            return;
        }
        if (code == CURLE_OPERATION_TIMEDOUT) {
            r.timedOut_ = true;
            r.connectTimedOut_ = connectTime == 0;
            r.Finish(WebRequestResult::ConnectionError, "Request timeout");
            return;
        }
        if (code == CURLE_TOO_MANY_REDIRECTS) {
            r.Finish(WebRequestResult::ConnectionError, "Redirect limit exceeded");
            return;
        }
        r.Finish(WebRequestResult::ConnectionError, curlError);
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        auto* r = static_cast<WebRequest*>(user);
        std::string line(data, size * count);
        if (line.rfind("HTTP/", 0) == 0) {
            // A new response (after a redirect or an interim 1xx): its headers replace the last.
            r->responseHeaders_.clear();
            size_t first = line.find(' ');
            size_t second = first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
            r->statusMessage_ = second == std::string::npos ? "" : Trim(line.substr(second + 1));
            return size * count;
        }
        size_t colon = line.find(':');
        if (colon != std::string::npos)
            r->responseHeaders_.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
        return size * count;
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        auto* r = static_cast<WebRequest*>(user);
        size_t total = size * count;
        if (r->aborted_) return 0;
        try {
            if (!r->headersDelivered_) {
                long status = 0;
                curl_easy_getinfo(r->easy_, CURLINFO_RESPONSE_CODE, &status);
                r->responseCode_ = status;
                r->DeliverHeaders();
                if (r->aborted_) return 0;
            }
            if (!r->downloadHandler) {
                r->downloadedBytes_ += total;
                return total;
            }
            size_t chunk = r->downloadHandler->BufferSize() ? r->downloadHandler->BufferSize() : total;
            for (size_t at = 0; at < total; at += chunk) {
                size_t n = std::min(chunk, total - at);
                if (!r->downloadHandler->ReceiveData(reinterpret_cast<const uint8_t*>(data + at),
                                                     static_cast<int>(n))) {
                    r->refused_ = true;
                    return 0;
                }
                r->downloadedBytes_ += n;
            }
        } catch (...) {
            Debug::LogException(std::current_exception(), "WebRequest download handler");
            r->refused_ = true;
            return 0;
        }
        return total;
    }

    void Start(const std::shared_ptr<WebRequest>& r) {
        CURL* easy = curl_easy_init();
        if (!easy) throw std::runtime_error("cannot make a web request");
        r->easy_ = easy;
        curl_easy_setopt(easy, CURLOPT_URL, r->url.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_PRIVATE, r.get());
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, r.get());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, r.get());
        // Redirects are always followed up to the limit, so that one past it (the first, with a
        // limit of 0) fails the request instead of passing the redirect off as the answer.
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(std::max(0, r->redirectLimit)));
        if (r->timeout > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(r->timeout * 1000));
        if (r->connectTimeout > 0)
            curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(r->connectTimeout * 1000));
        if (r->downloadHandler && r->downloadHandler->BufferSize() > 0) {
            long size =
                static_cast<long>(std::min<size_t>(r->downloadHandler->BufferSize(), CURL_MAX_READ_SIZE));
            curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, size);
        }
        if (r->method == "HEAD") {
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        } else if (r->method == "POST") {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(r->uploadData.size()));
            curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, r->uploadData.c_str());
        } else if (r->method != "GET") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r->method.c_str());
            if (!r->uploadData.empty()) {
                curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                                 static_cast<curl_off_t>(r->uploadData.size()));
                curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, r->uploadData.c_str());
            }
        }
        if (!r->uploadContentType.empty())
            r->headerList_ =
                curl_slist_append(r->headerList_, ("Content-Type: " + r->uploadContentType).c_str());
        for (const auto& [name, value] : r->requestHeaders_)
            r->headerList_ = curl_slist_append(r->headerList_, (name + ": " + value).c_str());
        if (r->headerList_) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, r->headerList_);
        curl_multi_add_handle(multi, easy);
        active.push_back(r);
    }
};

namespace {

std::weak_ptr<WebRequestPump> g_pump;

WebRequestPump& Pump() {
    if (auto live = g_pump.lock()) return *live;
    Engine& engine = Engine::Current();
    auto pump = std::make_shared<WebRequestPump>();
    engine.AddHook(FramePhase::FrameStart, [pump] { pump->Pump(); });
    g_pump = pump;
    return *pump;
}

std::string FormEncode(const std::vector<std::pair<std::string, std::string>>& form) {
    InitCurlOnce();
    std::string body;
    for (const auto& [key, value] : form) {
        if (!body.empty()) body += '&';
        char* k = curl_easy_escape(nullptr, key.c_str(), static_cast<int>(key.size()));
        char* v = curl_easy_escape(nullptr, value.c_str(), static_cast<int>(value.size()));
        body += std::string(k ? k : "") + "=" + (v ? v : "");
        curl_free(k);
        curl_free(v);
    }
    return body;
}

} // namespace

std::shared_ptr<WebRequest> WebRequest::Get(std::string url) {
    return std::make_shared<WebRequest>(std::move(url), "GET");
}

std::shared_ptr<WebRequest> WebRequest::Head(std::string url) {
    return std::make_shared<WebRequest>(std::move(url), "HEAD");
}

std::shared_ptr<WebRequest> WebRequest::Post(std::string url,
                                             const std::vector<std::pair<std::string, std::string>>& form) {
    auto r = std::make_shared<WebRequest>(std::move(url), "POST");
    r->uploadData = FormEncode(form);
    r->uploadContentType = "application/x-www-form-urlencoded";
    return r;
}

WebRequest::WebRequest(std::string u, std::string m) : url(std::move(u)), method(std::move(m)) {}

WebRequest::~WebRequest() {
    // Only a request that is not in flight can die (the pump holds those in flight).
    if (easy_) curl_easy_cleanup(easy_);
    curl_slist_free_all(headerList_);
}

void WebRequest::SetRequestHeader(const std::string& name, const std::string& value) {
    for (auto& [n, v] : requestHeaders_) {
        if (SameHeaderName(n, name)) {
            v = value;
            return;
        }
    }
    requestHeaders_.emplace_back(name, value);
}

std::string WebRequest::GetRequestHeader(const std::string& name) const {
    for (const auto& [n, v] : requestHeaders_)
        if (SameHeaderName(n, name)) return v;
    return "";
}

std::string WebRequest::GetResponseHeader(const std::string& name) const {
    for (const auto& [n, v] : responseHeaders_)
        if (SameHeaderName(n, name)) return v;
    return "";
}

bool WebRequest::HasResponseHeader(const std::string& name) const {
    return std::any_of(responseHeaders_.begin(), responseHeaders_.end(),
                       [&](const auto& h) { return SameHeaderName(h.first, name); });
}

void WebRequest::AddCompletedListener(std::function<void()> listener) {
    if (!listener) return;
    if (isDone() && sent_) {
        listener();
        return;
    }
    completedListeners_.push_back(std::move(listener));
}

void WebRequest::SendWebRequest() {
    if (sent_) throw std::logic_error("WebRequest has already been sent");
    sent_ = true;
    Pump().Start(shared_from_this());
}

void WebRequest::Abort() {
    if (!sent_ || isDone()) return;
    aborted_ = true;
}

void WebRequest::Dispose() {
    Abort();
    downloadHandler.reset();
}

void WebRequest::DeliverHeaders() {
    if (headersDelivered_) return;
    headersDelivered_ = true;
    if (downloadHandler) {
        std::string length = GetResponseHeader("Content-Length");
        if (!length.empty()) {
            try {
                downloadHandler->ReceiveContentLengthHeader(std::stoull(length));
            } catch (const std::logic_error&) {
            }
        }
    }
    if (headersListener_) {
        auto listener = headersListener_;
        listener();
    }
}

void WebRequest::Finish(WebRequestResult result, std::string error) {
    result_ = result;
    error_ = std::move(error);
    auto self = shared_from_this();
    auto listeners = std::move(completedListeners_);
    completedListeners_.clear();
    headersListener_ = nullptr;
    for (auto& listener : listeners)
        Engine::Guard(listener, "WebRequest completed");
}

void WebRequest::WaitForNetwork(int timeoutMs) {
    auto pump = g_pump.lock();
    if (!pump || pump->active.empty()) return;
    curl_multi_poll(pump->multi, nullptr, 0, timeoutMs, nullptr);
}

size_t WebRequest::ActiveCount() {
    auto pump = g_pump.lock();
    return pump ? pump->active.size() : 0;
}

NetworkReachability Network::internetReachability() { return g_reachability.load(); }

void Network::setInternetReachability(NetworkReachability reachability) {
    g_reachability.store(reachability);
}

} // namespace engine
