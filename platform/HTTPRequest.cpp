#include "platform/HTTPRequest.h"

#include <algorithm>
#include <stdexcept>

namespace platform {

namespace {

const char* MethodName(HTTPMethods method) {
    switch (method) {
    case HTTPMethods::Get:
        return "GET";
    case HTTPMethods::Head:
        return "HEAD";
    case HTTPMethods::Post:
        return "POST";
    case HTTPMethods::Put:
        return "PUT";
    case HTTPMethods::Delete:
        return "DELETE";
    case HTTPMethods::Patch:
        return "PATCH";
    case HTTPMethods::Merge:
        return "MERGE";
    case HTTPMethods::Options:
        return "OPTIONS";
    }
    return "GET";
}

bool IsSuccessStatus(long status) { return (status >= 200 && status < 300) || status == 304; }

std::optional<int64_t> ParseInt(const std::string& text) {
    if (text.empty() || text.size() > 19) return std::nullopt;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

const char* HTTPRequestStateName(HTTPRequestStates state) {
    switch (state) {
    case HTTPRequestStates::Initial:
        return "Initial";
    case HTTPRequestStates::Processing:
        return "Processing";
    case HTTPRequestStates::Finished:
        return "Finished";
    case HTTPRequestStates::Error:
        return "Error";
    case HTTPRequestStates::Aborted:
        return "Aborted";
    case HTTPRequestStates::ConnectionTimedOut:
        return "ConnectionTimedOut";
    case HTTPRequestStates::TimedOut:
        return "TimedOut";
    }
    return "Error";
}

std::string HTTPResponse::GetFirstHeaderValue(const std::string& name) const {
    for (const auto& [n, v] : Headers)
        if (engine::SameHeaderName(n, name)) return v;
    return "";
}

bool HTTPResponse::HasHeader(const std::string& name) const {
    return std::any_of(Headers.begin(), Headers.end(),
                       [&](const auto& h) { return engine::SameHeaderName(h.first, name); });
}

std::optional<HTTPRange> HTTPResponse::GetRange() const {
    std::string value = GetFirstHeaderValue("Content-Range");
    if (value.rfind("bytes ", 0) != 0) return std::nullopt;
    std::string rangeText = value.substr(6);
    size_t slash = rangeText.find('/');
    if (slash == std::string::npos) return std::nullopt;
    HTTPRange range;
    std::string positions = rangeText.substr(0, slash);
    std::string total = rangeText.substr(slash + 1);
    if (total != "*") {
        auto n = ParseInt(total);
        if (!n) return std::nullopt;
        range.contentLength = *n;
    }
    size_t dash = positions.find('-');
    if (dash != std::string::npos) {
        auto first = ParseInt(positions.substr(0, dash));
        auto last = ParseInt(positions.substr(dash + 1));
        if (first) range.firstBytePos = *first;
        if (last) range.lastBytePos = *last;
    }
    return range;
}

// Cuts a successful body into fragments for the streaming handler; keeps an error body as text.
class HTTPRequest::FragmentHandler : public engine::DownloadHandler {
public:
    explicit FragmentHandler(HTTPRequest& owner) : owner_(owner) {}

    bool ReceiveData(const uint8_t* data, int length) override {
        if (!Streaming()) {
            text_.append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
            return true;
        }
        size_t fragmentSize = static_cast<size_t>(std::max(1, owner_.StreamFragmentSize));
        for (int at = 0; at < length;) {
            size_t n = std::min(fragmentSize - fragment_.size(), static_cast<size_t>(length - at));
            fragment_.insert(fragment_.end(), data + at, data + at + n);
            at += static_cast<int>(n);
            if (fragment_.size() == fragmentSize && !Flush()) return false;
        }
        return true;
    }
    void ReceiveContentLengthHeader(uint64_t length) override { length_ = static_cast<int64_t>(length); }
    // The last partial fragment; false when the handler stopped the download.
    bool Flush() {
        if (fragment_.empty() || !Streaming()) return true;
        std::vector<uint8_t> fragment;
        fragment.swap(fragment_);
        downloaded_ += static_cast<int64_t>(fragment.size());
        auto self = owner_.shared_from_this();
        if (owner_.OnDownloadProgress) owner_.OnDownloadProgress(owner_, downloaded_, length_);
        if (!owner_.OnStreamingData) return true;
        HTTPResponse response = owner_.MakeResponse();
        return owner_.OnStreamingData(owner_, response, fragment.data(), static_cast<int>(fragment.size()));
    }
    const std::string& text() const { return text_; }

private:
    bool Streaming() const {
        return owner_.UseStreaming && owner_.request_ && IsSuccessStatus(owner_.request_->responseCode());
    }

    HTTPRequest& owner_;
    std::vector<uint8_t> fragment_;
    std::string text_;
    int64_t downloaded_ = 0;
    int64_t length_ = 0;
};

HTTPRequest::HTTPRequest(std::string uri, HTTPMethods method, OnRequestFinishedDelegate callback)
    : Uri(std::move(uri)), MethodType(method), Callback(std::move(callback)) {}

HTTPResponse HTTPRequest::MakeResponse() const {
    HTTPResponse r;
    if (!request_) return r;
    r.StatusCode = static_cast<int>(request_->responseCode());
    r.IsSuccess = IsSuccessStatus(r.StatusCode);
    r.Message = request_->statusMessage();
    r.Headers = request_->responseHeaders();
    return r;
}

void HTTPRequest::Send() {
    if (state_ != HTTPRequestStates::Initial) throw std::logic_error("HTTPRequest has already been sent");
    if (MethodType == HTTPMethods::Post && !fields_.empty()) {
        request_ = engine::WebRequest::Post(Uri, fields_);
    } else {
        request_ = std::make_shared<engine::WebRequest>(Uri, MethodName(MethodType));
        if (!fields_.empty()) {
            auto encoded = engine::WebRequest::Post("", fields_);
            request_->uploadData = encoded->uploadData;
            request_->uploadContentType = encoded->uploadContentType;
        } else if (!RawData.empty()) {
            request_->uploadData.assign(RawData.begin(), RawData.end());
        }
    }
    request_->timeout = Timeout;
    request_->connectTimeout = ConnectTimeout;
    request_->redirectLimit = kRedirectLimit;
    for (const auto& [name, value] : headers_)
        request_->SetRequestHeader(name, value);
    handler_ = std::make_shared<FragmentHandler>(*this);
    request_->downloadHandler = handler_;
    std::weak_ptr<HTTPRequest> weak = weak_from_this();
    request_->SetHeadersReceivedListener([weak] {
        if (auto self = weak.lock()) self->OnEngineHeaders();
    });
    // The request keeps itself (and what its finish handler holds) alive until it has finished.
    // When the engine drops the request unfinished (it is shutting down), the keeper lets go of
    // the handlers, which may hold what holds this request.
    struct Keeper {
        std::shared_ptr<HTTPRequest> self;
        ~Keeper() {
            if (self->state_ == HTTPRequestStates::Processing) self->Drop();
        }
    };
    auto keeper = std::make_shared<Keeper>(Keeper{shared_from_this()});
    request_->AddCompletedListener([keeper] { keeper->self->OnEngineCompleted(); });
    state_ = HTTPRequestStates::Processing;
    request_->SendWebRequest();
}

void HTTPRequest::Abort() {
    if (state_ != HTTPRequestStates::Processing || !request_) return;
    request_->Abort();
}

void HTTPRequest::Drop() {
    state_ = HTTPRequestStates::Aborted;
    auto callback = std::move(Callback);
    auto headers = std::move(OnHeadersReceived);
    auto progress = std::move(OnDownloadProgress);
    auto streaming = std::move(OnStreamingData);
    Callback = nullptr;
    OnHeadersReceived = nullptr;
    OnDownloadProgress = nullptr;
    OnStreamingData = nullptr;
}

void HTTPRequest::OnEngineHeaders() {
    if (!OnHeadersReceived) return;
    HTTPResponse response = MakeResponse();
    OnHeadersReceived(*this, response);
}

void HTTPRequest::OnEngineCompleted() {
    auto self = shared_from_this();
    auto request = request_;
    using engine::WebRequestResult;
    if (request->isAborted()) {
        state_ = HTTPRequestStates::Aborted;
    } else if (request->result() == WebRequestResult::Success ||
               request->result() == WebRequestResult::ProtocolError) {
        if (handler_ && !handler_->Flush()) {
            state_ = HTTPRequestStates::Error;
            exception_ = "Streaming stopped by the fragment handler";
        } else {
            state_ = HTTPRequestStates::Finished;
            response_ = std::make_unique<HTTPResponse>(MakeResponse());
            if (handler_) response_->DataAsText = handler_->text();
        }
    } else if (request->isTimedOut()) {
        state_ = request->isConnectTimedOut() ? HTTPRequestStates::ConnectionTimedOut
                                              : HTTPRequestStates::TimedOut;
    } else {
        state_ = HTTPRequestStates::Error;
        exception_ = request->error();
    }
    request->downloadHandler.reset();
    handler_.reset();
    // The handlers are done with: dropping them breaks any cycle through what they hold.
    auto callback = std::move(Callback);
    Callback = nullptr;
    OnHeadersReceived = nullptr;
    OnDownloadProgress = nullptr;
    OnStreamingData = nullptr;
    if (callback) callback(*this, response_.get());
}

} // namespace platform
