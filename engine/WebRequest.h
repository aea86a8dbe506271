// Engine web requests: GET, HEAD and POST (or any method) over HTTP, HTTPS and file:// URLs, with
// request headers, a time-out, a redirect limit and a download handler that receives the body.
//
//   auto request = engine::WebRequest::Get("https://cdn.example.com/pack.zip");
//   request->timeout = 60;
//   request->downloadHandler = std::make_shared<MyStreamingHandler>();
//   request->SetRequestHeader("Range", "bytes=0-");
//   request->AddCompletedListener([request] { if (request->result() == WebRequestResult::Success) ... });
//   request->SendWebRequest();
//
// Transfers run on libcurl's multi interface, pumped at the start of every frame on the main
// thread: the download handler's callbacks, the headers-received listener and the completion
// listeners all run there, in that order for one request. Status and headers are known before the
// first body chunk reaches the handler. TLS certificates are verified; redirects may lead to
// http and https only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct curl_slist;

namespace engine {

// Receives the body of a web request. The base keeps nothing; subclasses stream or buffer.
class DownloadHandler {
public:
    // `preallocatedBufferSize` caps the chunks handed to ReceiveData (0: as they arrive).
    explicit DownloadHandler(size_t preallocatedBufferSize = 0) : bufferSize_(preallocatedBufferSize) {}
    virtual ~DownloadHandler() = default;

    size_t BufferSize() const { return bufferSize_; }
    bool isDone() const { return done_; }

    // A body chunk; false makes the engine abort the request (a data-processing error).
    virtual bool ReceiveData(const uint8_t* data, int dataLength) { return true; }
    // The length the response announced (Content-Length), before the first chunk.
    virtual void ReceiveContentLengthHeader(uint64_t contentLength) {}
    virtual float GetProgress() { return 0.0f; }
    // The whole body has arrived (not called for a failed transfer). Subclasses call the base.
    virtual void CompleteContent() { done_ = true; }

private:
    size_t bufferSize_;
    bool done_ = false;
};

// Keeps the whole body in memory.
class DownloadHandlerBuffer : public DownloadHandler {
public:
    bool ReceiveData(const uint8_t* data, int dataLength) override {
        bytes_.insert(bytes_.end(), data, data + dataLength);
        return true;
    }
    const std::vector<uint8_t>& data() const { return bytes_; }
    std::string text() const { return std::string(bytes_.begin(), bytes_.end()); }

private:
    std::vector<uint8_t> bytes_;
};

enum class WebRequestResult { InProgress, Success, ConnectionError, ProtocolError, DataProcessingError };

class WebRequest : public std::enable_shared_from_this<WebRequest> {
public:
    static std::shared_ptr<WebRequest> Get(std::string url);
    static std::shared_ptr<WebRequest> Head(std::string url);
    // POST with the fields as an application/x-www-form-urlencoded body.
    static std::shared_ptr<WebRequest> Post(std::string url,
                                            const std::vector<std::pair<std::string, std::string>>& form);

    WebRequest(std::string url, std::string method);
    ~WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    std::string url;
    std::string method;
    // Seconds for the whole transfer and for the connection; 0 or less means none.
    double timeout = 0;
    double connectTimeout = 0;
    // Redirects followed at most; one more ends the request with a connection error ("Redirect
    // limit exceeded"). So 0 (or less) follows none: a redirect then fails the request, and its own
    // body is not handed to the download handler. An answer in 3xx without a Location (a 304, for
    // instance) is no redirect and ends as it is.
    int redirectLimit = 32;
    std::shared_ptr<DownloadHandler> downloadHandler;
    // The request body and its content type (empty: no body).
    std::string uploadData;
    std::string uploadContentType;

    void SetRequestHeader(const std::string& name, const std::string& value);
    std::string GetRequestHeader(const std::string& name) const;

    // Called once, when the final response's status and headers are in (before the first chunk).
    void SetHeadersReceivedListener(std::function<void()> listener) {
        headersListener_ = std::move(listener);
    }
    // Called once when the request ends; added after it ended, the listener runs at once.
    void AddCompletedListener(std::function<void()> listener);

    // Starts the transfer; the request is kept alive until it ends. Throws std::logic_error when
    // sent twice or when no engine runs.
    void SendWebRequest();
    // Ends a running transfer with a connection error ("Request aborted") at the next pump.
    void Abort();
    // Aborts a running transfer and drops the download handler.
    void Dispose();

    bool isDone() const { return result_ != WebRequestResult::InProgress; }
    WebRequestResult result() const { return result_; }
    // The failure's text; empty on success.
    const std::string& error() const { return error_; }
    // Ended by the time-out; `isConnectTimedOut` when no connection was made before it.
    bool isTimedOut() const { return timedOut_; }
    bool isConnectTimedOut() const { return connectTimedOut_; }
    bool isAborted() const { return aborted_; }
    // The final response's status (0 before headers, and for file:// URLs).
    long responseCode() const { return responseCode_; }
    // First value of a response header (names compared without case), or "".
    std::string GetResponseHeader(const std::string& name) const;
    bool HasResponseHeader(const std::string& name) const;
    const std::vector<std::pair<std::string, std::string>>& responseHeaders() const {
        return responseHeaders_;
    }
    // The reason phrase of the final response's status line ("Not Found").
    const std::string& statusMessage() const { return statusMessage_; }
    uint64_t downloadedBytes() const { return downloadedBytes_; }

    // Waits at most `timeoutMs` for activity on the running transfers' sockets, so that a loop of
    // frames does not spin. Returns at once when nothing runs.
    static void WaitForNetwork(int timeoutMs);
    // Number of requests in flight on the running engine.
    static size_t ActiveCount();

private:
    friend struct WebRequestPump;
    void Finish(WebRequestResult result, std::string error);
    void DeliverHeaders();

    std::vector<std::pair<std::string, std::string>> requestHeaders_;
    std::vector<std::pair<std::string, std::string>> responseHeaders_;
    std::function<void()> headersListener_;
    std::vector<std::function<void()>> completedListeners_;
    WebRequestResult result_ = WebRequestResult::InProgress;
    std::string error_;
    std::string statusMessage_;
    long responseCode_ = 0;
    uint64_t downloadedBytes_ = 0;
    bool sent_ = false;
    bool headersDelivered_ = false;
    bool aborted_ = false;
    bool refused_ = false;
    bool timedOut_ = false;
    bool connectTimedOut_ = false;
    void* easy_ = nullptr;
    ::curl_slist* headerList_ = nullptr;
};

// Header names compare without regard to case, as HTTP has them.
bool SameHeaderName(const std::string& a, const std::string& b);

// Initialises libcurl once per process; safe from any thread. Every user of libcurl calls it
// before its first libcurl call, so that the one global initialisation never runs twice or
// concurrently.
void InitCurlOnce();

// The device's network reachability as the platform reports it; settable for tests and the player.
enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };

class Network {
public:
    static NetworkReachability internetReachability();
    static void setInternetReachability(NetworkReachability reachability);
};

} // namespace engine
