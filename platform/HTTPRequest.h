// The HTTP client: requests with a method, text form fields, a time-out and a connect time-out,
// answered through one finish handler; optionally streamed, with headers-received, progress and
// fragment handlers. Built on the engine's web requests, so every handler runs on the main
// thread, for one request in the order: headers, fragments and progress, finish.
//
//   auto req = std::make_shared<platform::HTTPRequest>(url, platform::HTTPMethods::Post,
//       [](platform::HTTPRequest& r, platform::HTTPResponse* resp) { ... });
//   req->AddField("user", "ann");
//   req->Send();
//
// The client keeps no response cache; DisableCache is accepted for callers that ask for it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/WebRequest.h"

namespace platform {

enum class HTTPMethods {
    Get = 0,
    Head = 1,
    Post = 2,
    Put = 3,
    Delete = 4,
    Patch = 5,
    Merge = 6,
    Options = 7
};

enum class HTTPRequestStates { Initial, Processing, Finished, Error, Aborted, ConnectionTimedOut, TimedOut };

// "Initial", "Processing", "Finished", "Error", "Aborted", "ConnectionTimedOut", "TimedOut".
const char* HTTPRequestStateName(HTTPRequestStates state);

// The byte range a response carries (its Content-Range header).
struct HTTPRange {
    int64_t firstBytePos = -1;
    int64_t lastBytePos = -1;
    int64_t contentLength = -1; // the whole resource's length; -1 when the server left it open ("*")
};

class HTTPResponse {
public:
    int StatusCode = 0;
    std::string Message;
    // Status 200-299 or 304.
    bool IsSuccess = false;
    // The body as UTF-8 text (empty for a streamed successful body, which went to the fragments).
    std::string DataAsText;
    std::vector<std::pair<std::string, std::string>> Headers;

    // First value of a header (names compared without case), or "" when absent.
    std::string GetFirstHeaderValue(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
    // The Content-Range header, parsed; none when absent or not of the form "bytes a-b/n".
    std::optional<HTTPRange> GetRange() const;
};

class HTTPRequest : public std::enable_shared_from_this<HTTPRequest> {
public:
    using OnRequestFinishedDelegate = std::function<void(HTTPRequest& request, HTTPResponse* response)>;
    using OnHeadersReceivedDelegate = std::function<void(HTTPRequest& request, HTTPResponse& response)>;
    using OnDownloadProgressDelegate =
        std::function<void(HTTPRequest& request, int64_t downloaded, int64_t length)>;
    // A streamed fragment; false stops the download (the request then ends in error).
    using OnStreamingDataDelegate = std::function<bool(HTTPRequest& request, HTTPResponse& response,
                                                       const uint8_t* fragment, int length)>;

    static constexpr double kDefaultTimeout = 60;
    static constexpr double kDefaultConnectTimeout = 20;
    static constexpr int kDefaultFragmentSize = 4096;
    static constexpr int kRedirectLimit = 10;

    HTTPRequest(std::string uri, HTTPMethods method, OnRequestFinishedDelegate callback);

    std::string Uri;
    HTTPMethods MethodType;
    bool DisableCache = false;
    double Timeout = kDefaultTimeout;
    double ConnectTimeout = kDefaultConnectTimeout;
    // Hand a successful body over in fragments of StreamFragmentSize bytes instead of as text.
    bool UseStreaming = false;
    int StreamFragmentSize = kDefaultFragmentSize;

    // A raw request body, sent as it is when the request has no form fields.
    std::vector<uint8_t> RawData;

    OnRequestFinishedDelegate Callback;
    OnHeadersReceivedDelegate OnHeadersReceived;
    OnDownloadProgressDelegate OnDownloadProgress;
    OnStreamingDataDelegate OnStreamingData;

    void AddField(const std::string& name, const std::string& value) { fields_.emplace_back(name, value); }
    void SetHeader(const std::string& name, const std::string& value) { headers_.emplace_back(name, value); }

    // Sends the request (once); the finish handler runs in a later frame.
    void Send();
    // Ends a request in flight in the Aborted state.
    void Abort();

    HTTPRequestStates State() const { return state_; }
    // The failure's text in the Error state, else empty.
    const std::string& ExceptionMessage() const { return exception_; }
    HTTPResponse* Response() const { return response_.get(); }

private:
    class FragmentHandler;
    void OnEngineHeaders();
    void OnEngineCompleted();
    // Ends the request unreported, letting go of its handlers.
    void Drop();
    HTTPResponse MakeResponse() const;

    std::vector<std::pair<std::string, std::string>> fields_;
    std::vector<std::pair<std::string, std::string>> headers_;
    std::shared_ptr<engine::WebRequest> request_;
    std::shared_ptr<FragmentHandler> handler_;
    std::unique_ptr<HTTPResponse> response_;
    HTTPRequestStates state_ = HTTPRequestStates::Initial;
    std::string exception_;
};

} // namespace platform
