#include "transfer/TolvikHttpRequest.h"

#include "engine/Debug.h"
#include "engine/WebRequest.h"
#include "luabind/Class.h"
#include "luabind/LuaFunctionHandle.h"
#include "luabind/LuaTableHandle.h"

#include <filesystem>
#include <optional>
#include <system_error>

namespace Tolvik {

namespace fs = std::filesystem;
using platform::HTTPMethods;
using platform::HTTPRequestStates;

namespace {

// Characters a URI may hold as they are: unreserved, reserved and the escape character itself.
bool UriChar(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    static const std::string kAllowed = "-._~:/?#[]@!$&'()*+,;=%";
    return kAllowed.find(static_cast<char>(c)) != std::string::npos;
}

std::string EscapeUri(const std::string& text) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (UriChar(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

bool EndsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

std::string& TolvikHttpRequest::baseUrl() {
    static std::string shared;
    return shared;
}

TolvikHttpRequest::Ptr TolvikHttpRequest::Create(const std::string& _baseUrl) {
    if (!_baseUrl.empty()) baseUrl() = _baseUrl;
    return Ptr(new TolvikHttpRequest());
}

TolvikHttpRequest::~TolvikHttpRequest() {
    if (request) request->Abort();
}

TolvikHttpRequest::Ptr TolvikHttpRequest::SetTimeOut(double seconds) {
    if (seconds > 0) requestTimeOut = seconds;
    return shared_from_this();
}

void TolvikHttpRequest::AbortRunning() {
    if (request && request->State() == HTTPRequestStates::Processing) request->Abort();
}

TolvikHttpRequest::Ptr TolvikHttpRequest::Abort() {
    if (request) request->Abort();
    return shared_from_this();
}

std::string TolvikHttpRequest::GetUrl(const std::string& url, const Params& paramsDict) {
    std::string text = baseUrl() + url + "?";
    for (size_t i = 0; i < paramsDict.size(); ++i) {
        if (i) text += "&";
        text += paramsDict[i].first + "=" + paramsDict[i].second;
    }
    return EscapeUri(text);
}

std::shared_ptr<platform::HTTPRequest> TolvikHttpRequest::SendGetMethod(const std::string& url,
                                                                        const Params& paramsDict) {
    auto cb = requestCallBack;
    auto self = shared_from_this();
    return std::make_shared<platform::HTTPRequest>(
        GetUrl(url, paramsDict), HTTPMethods::Get,
        [self, cb](platform::HTTPRequest& req, platform::HTTPResponse* resp) {
            self->OnRequestFinished(req, resp, cb);
        });
}

std::shared_ptr<platform::HTTPRequest> TolvikHttpRequest::SendPostMethod(const std::string& url,
                                                                         const Params& paramsDict) {
    auto cb = requestCallBack;
    auto self = shared_from_this();
    auto req = std::make_shared<platform::HTTPRequest>(
        baseUrl() + url, HTTPMethods::Post,
        [self, cb](platform::HTTPRequest& r, platform::HTTPResponse* resp) {
            self->OnRequestFinished(r, resp, cb);
        });
    for (const auto& [key, value] : paramsDict)
        req->AddField(key, value);
    return req;
}

TolvikHttpRequest::Ptr TolvikHttpRequest::Send(HTTPMethods method, const std::string& url,
                                               const Params& paramsDict, HTTPRequestCallBack sendCallBack) {
    auto self = shared_from_this();
    requestCallBack = std::move(sendCallBack);
    if (engine::Network::internetReachability() == engine::NetworkReachability::NotReachable) {
        engine::Debug::LogError("【 检查设备是否可以访问网络！！！ 】");
        if (requestCallBack) requestCallBack(self, false, "设备无法进行网络连接");
        return self;
    }
    std::shared_ptr<platform::HTTPRequest> built;
    if (method == HTTPMethods::Post)
        built = SendPostMethod(url, paramsDict);
    else if (method == HTTPMethods::Get)
        built = SendGetMethod(url, paramsDict);
    if (!built) {
        engine::Debug::LogError("【 创建HTTPRequest失败！！！ 】");
        if (requestCallBack) requestCallBack(self, false, "创建HTTPRequest失败");
        return self;
    }
    AbortRunning();
    DropUnfinishedFile();
    request = built;
    request->DisableCache = true;
    request->Timeout = requestTimeOut;
    request->Send();
    return self;
}

void TolvikHttpRequest::OnRequestFinished(platform::HTTPRequest& req, platform::HTTPResponse* response,
                                          const HTTPRequestCallBack& cb) {
    if (!cb) return;
    auto self = shared_from_this();
    switch (req.State()) {
    case HTTPRequestStates::Finished:
        cb(self, response && response->IsSuccess, response ? response->DataAsText : "");
        return;
    case HTTPRequestStates::TimedOut:
    case HTTPRequestStates::ConnectionTimedOut:
        cb(self, false, "请求超时");
        return;
    case HTTPRequestStates::Error:
        cb(self, false, req.ExceptionMessage().empty() ? "请求报错" : req.ExceptionMessage());
        return;
    default:
        cb(self, false, platform::HTTPRequestStateName(req.State()));
        return;
    }
}

void TolvikHttpRequest::DownFile(const std::string& url, const std::string& savePath,
                                 HTTPDownProgressCallBack progressCallBack,
                                 HTTPDownCompleteCallBack completeCallBack, bool forceDown) {
    auto self = shared_from_this();
    // The running exchange ends first: what it left of its file is gone before the new download
    // looks for its target, so a file cut short never counts as complete.
    AbortRunning();
    DropUnfinishedFile();
    downProgressCallBack = std::move(progressCallBack);
    downCompleteCallBack = std::move(completeCallBack);
    downSavePath = savePath;
    if (url.empty() || savePath.empty()) {
        engine::Debug::LogError("【 非法的下载地址或存储地址！ 】");
        if (downCompleteCallBack) downCompleteCallBack(self, false, 300, savePath);
        return;
    }
    std::error_code ec;
    const bool exists = fs::is_regular_file(savePath, ec);
    if (!forceDown) {
        if (exists && !EndsWith(savePath, ".tmp")) {
            engine::Debug::Log("重复资源，无需下载：" + savePath);
            auto length = static_cast<float>(downloadLength_);
            if (downProgressCallBack) downProgressCallBack(self, 1.0f, length, length);
            if (downCompleteCallBack) downCompleteCallBack(self, true, 200, savePath);
            return;
        }
        if (exists) {
            fs::remove(savePath, ec);
            engine::Debug::Log("删除文件：" + savePath);
        } else {
            engine::Debug::Log("新资源：" + savePath);
        }
    } else if (exists) {
        fs::remove(savePath, ec);
    }

    refusedStatus_ = 0;
    auto progress = downProgressCallBack;
    auto complete = downCompleteCallBack;
    std::weak_ptr<TolvikHttpRequest> weak = weak_from_this();
    request = std::make_shared<platform::HTTPRequest>(
        url, HTTPMethods::Get,
        [self, progress, complete, savePath](platform::HTTPRequest& req, platform::HTTPResponse* resp) {
            self->DownRequestFinished(req, resp, progress, complete, savePath);
        });
    request->UseStreaming = true;
    request->StreamFragmentSize = kDownloadFragmentSize;
    request->DisableCache = true;
    request->Timeout = requestTimeOut;
    request->ConnectTimeout = requestTimeOut;
    request->OnHeadersReceived = [weak](platform::HTTPRequest& req, platform::HTTPResponse& resp) {
        if (auto s = weak.lock()) s->OnHeadersReceived(req, resp);
    };
    request->OnDownloadProgress = [weak](platform::HTTPRequest& req, int64_t downloaded, int64_t length) {
        if (auto s = weak.lock()) s->OnDownloadProgress(req, downloaded, length);
    };
    request->OnStreamingData = [weak](platform::HTTPRequest& req, platform::HTTPResponse& resp,
                                      const uint8_t* data, int length) {
        auto s = weak.lock();
        return s && s->OnDataDownloaded(req, resp, data, length);
    };
    request->Send();
}

void TolvikHttpRequest::OnHeadersReceived(platform::HTTPRequest& req, platform::HTTPResponse& resp) {
    // The download asks for the whole file: a part of it (206) is not the file, and is not written.
    if (&req == request.get() && resp.StatusCode == 206) refusedStatus_ = resp.StatusCode;
    if (auto range = resp.GetRange(); range && range->contentLength >= 0) {
        downloadLength_ = range->contentLength;
        return;
    }
    std::string length = resp.GetFirstHeaderValue("content-length");
    if (length.empty()) return;
    try {
        size_t used = 0;
        long long value = std::stoll(length, &used);
        if (used == length.size()) downloadLength_ = value;
    } catch (const std::logic_error&) {
    }
}

void TolvikHttpRequest::OnDownloadProgress(platform::HTTPRequest&, int64_t downloaded,
                                           int64_t downloadLength) {
    if (!downProgressCallBack) return;
    float done = static_cast<float>(downloaded);
    float all = static_cast<float>(downloadLength);
    // Without a Content-Length the length is 0 until the end: the fraction is 0 until then, not
    // bytes divided by 0.
    downProgressCallBack(shared_from_this(), downloadLength > 0 ? done / all : 0.0f, done, all);
}

bool TolvikHttpRequest::OnDataDownloaded(platform::HTTPRequest& req, platform::HTTPResponse&,
                                         const uint8_t* dataFragment, int dataFragmentLength) {
    // Fragments of an answer that is refused, or of a download already replaced, are not written.
    if (&req != request.get() || refusedStatus_ != 0) return false;
    processedBytes_ += dataFragmentLength;
    return SaveFile(dataFragment, dataFragmentLength);
}

bool TolvikHttpRequest::SaveFile(const uint8_t* data, int length) {
    if (!data || length <= 0) return true;
    if (!fileStream) {
        fileStream = std::make_unique<std::ofstream>(downSavePath, std::ios::binary | std::ios::app);
        fileWritten_ = true;
    }
    fileStream->write(reinterpret_cast<const char*>(data), length);
    if (*fileStream) return true;
    // The download cannot go on: the request ends in error and reports -1.
    engine::Debug::LogError("DownFile: cannot write " + downSavePath);
    return false;
}

void TolvikHttpRequest::CloseFile() {
    if (fileStream) fileStream->close();
    fileStream.reset();
}

void TolvikHttpRequest::DropUnfinishedFile() {
    CloseFile();
    if (std::exchange(fileWritten_, false)) {
        std::error_code ec;
        fs::remove(downSavePath, ec);
    }
}

void TolvikHttpRequest::DownRequestFinished(platform::HTTPRequest& req, platform::HTTPResponse* response,
                                            const HTTPDownProgressCallBack& progress,
                                            const HTTPDownCompleteCallBack& complete,
                                            const std::string& savePath) {
    auto self = shared_from_this();
    if (&req != request.get()) {
        // Replaced by a later download, which has dropped what this one wrote: only its own
        // callbacks hear of its end.
        engine::Debug::LogError(std::string("DownFile失败：") + platform::HTTPRequestStateName(req.State()));
        if (complete) complete(self, false, -1, savePath);
        return;
    }
    CloseFile();
    bool wrote = std::exchange(fileWritten_, false);
    const int refused = std::exchange(refusedStatus_, 0);
    if (refused != 0) {
        if (wrote) {
            std::error_code ec;
            fs::remove(savePath, ec);
        }
        if (complete) complete(self, false, refused, savePath);
        engine::Debug::LogError(std::to_string(refused) + " - " + (response ? response->Message : "") +
                                " - " + req.Uri);
        return;
    }
    if (req.State() == HTTPRequestStates::Finished && response && response->IsSuccess) {
        auto length = static_cast<float>(downloadLength_);
        if (progress) progress(self, 1.0f, length, length);
        if (complete) complete(self, true, response->StatusCode, savePath);
        return;
    }
    // A file cut short would count as complete to a later DownFile: it goes.
    if (wrote) {
        std::error_code ec;
        fs::remove(savePath, ec);
    }
    if (req.State() == HTTPRequestStates::Finished && response) {
        if (complete) complete(self, false, response->StatusCode, savePath);
        engine::Debug::LogError(std::to_string(response->StatusCode) + " - " + response->Message + " - " +
                                req.Uri);
        return;
    }
    engine::Debug::LogError(std::string("DownFile失败：") + platform::HTTPRequestStateName(req.State()));
    if (complete) complete(self, false, -1, savePath);
}

LUABIND_REGISTER(TolvikHttpRequest) {
    using T = TolvikHttpRequest;
    luabind::Class<T>("Tolvik.TolvikHttpRequest")
        .Static("Create", [](std::optional<std::string> base) { return T::Create(base.value_or("")); })
        .Method("SetTimeOut", [](T& self, double seconds) { return self.SetTimeOut(seconds); })
        .Method("Send",
                [](T& self, int method, std::string url, std::optional<luabind::LuaTableHandle> params,
                   T::HTTPRequestCallBack callback) {
                    T::Params pairs;
                    if (params)
                        for (const auto& [k, v] : params->Pairs())
                            pairs.emplace_back(k.ToString(), v.ToString());
                    return self.Send(static_cast<HTTPMethods>(method), url, pairs, std::move(callback));
                })
        .Method("Abort", [](T& self) { return self.Abort(); })
        .Method("SetRequestHeaders", [](T&, luabind::LuaValue) {})
        .Method("DownFile", [](T& self, std::string url, std::string savePath,
                               T::HTTPDownProgressCallBack progress, T::HTTPDownCompleteCallBack complete,
                               std::optional<bool> forceDown) {
            self.DownFile(url, savePath, std::move(progress), std::move(complete), forceDown.value_or(false));
        });
}

} // namespace Tolvik
