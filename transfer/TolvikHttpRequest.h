// HTTP for Lua: a GET with a query string or a POST with form fields, answered through one
// callback, and a streamed download of a URL into a file with progress and completion callbacks.
//
//   Tolvik.TolvikHttpRequest.Create("https://api.example.com")
//       :SetTimeOut(10)
//       :Send(0, "/status", { id = "7" }, function(req, ok, text) ... end)
//
// An exchange in flight keeps its object alive until it has reported its end. Each object carries
// one exchange at a time: a new Send or DownFile aborts the one still running, which then reports
// its end (as aborted) to its own callbacks; a download aborted so leaves no file behind, and the
// new DownFile looks for its target only after that. A download answered with a part of the file
// (206) fails with that code and writes nothing. Main thread only; every callback
// runs in a later frame, for one exchange in the order headers, fragments and progress, finish.
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/HTTPRequest.h"

namespace Tolvik {

class TolvikHttpRequest : public std::enable_shared_from_this<TolvikHttpRequest> {
public:
    using Ptr = std::shared_ptr<TolvikHttpRequest>;
    using HTTPRequestCallBack = std::function<void(Ptr apiRequest, bool isSuccess, std::string responseText)>;
    using HTTPDownProgressCallBack =
        std::function<void(Ptr apiRequest, float progress, float downloadSize, float countSize)>;
    using HTTPDownCompleteCallBack =
        std::function<void(Ptr apiRequest, bool isSuccess, int code, std::string savePath)>;
    // Ordered pairs: the query or form fields in the caller's order.
    using Params = std::vector<std::pair<std::string, std::string>>;

    static constexpr double kDefaultTimeOut = 30;
    static constexpr int kDownloadFragmentSize = 524288;

    // A new object with a 30-second time-out; a non-empty `_baseUrl` replaces the shared base URL.
    static Ptr Create(const std::string& _baseUrl = "");
    virtual ~TolvikHttpRequest();

    // Values of 0 or less are ignored.
    Ptr SetTimeOut(double seconds);
    // GET (method 0) or POST (method 2) of baseUrl + url; other methods build nothing.
    Ptr Send(platform::HTTPMethods method, const std::string& url, const Params& paramsDict,
             HTTPRequestCallBack sendCallBack);
    Ptr Abort();
    // A hook for subclasses; does nothing.
    void SetRequestHeaders(platform::HTTPRequest& request) {}
    // Streams `url` (not joined with baseUrl) into `savePath` from its first byte. An existing file
    // counts as complete unless `forceDown` is set or its path ends with ".tmp".
    void DownFile(const std::string& url, const std::string& savePath,
                  HTTPDownProgressCallBack progressCallBack, HTTPDownCompleteCallBack completeCallBack,
                  bool forceDown);

    // The URL that a GET with these pairs asks for: base + url + "?" + k=v&..., with characters a
    // URI cannot hold escaped and reserved ones kept.
    static std::string GetUrl(const std::string& url, const Params& paramsDict);
    static std::string& baseUrl();

    HTTPRequestCallBack requestCallBack;
    HTTPDownProgressCallBack downProgressCallBack;
    HTTPDownCompleteCallBack downCompleteCallBack;
    std::shared_ptr<platform::HTTPRequest> request;
    double requestTimeOut = kDefaultTimeOut;
    std::string downSavePath;

protected:
    TolvikHttpRequest() = default;

    int64_t DownloadLength() const { return downloadLength_; }
    int64_t ProcessedBytes() const { return processedBytes_; }

    virtual void OnDownloadProgress(platform::HTTPRequest& request, int64_t downloaded,
                                    int64_t downloadLength);
    virtual bool OnDataDownloaded(platform::HTTPRequest& request, platform::HTTPResponse& response,
                                  const uint8_t* dataFragment, int dataFragmentLength);

private:
    std::shared_ptr<platform::HTTPRequest> SendGetMethod(const std::string& url, const Params& paramsDict);
    std::shared_ptr<platform::HTTPRequest> SendPostMethod(const std::string& url, const Params& paramsDict);
    void OnRequestFinished(platform::HTTPRequest& req, platform::HTTPResponse* response,
                           const HTTPRequestCallBack& cb);
    void OnHeadersReceived(platform::HTTPRequest& req, platform::HTTPResponse& resp);
    void DownRequestFinished(platform::HTTPRequest& req, platform::HTTPResponse* response,
                             const HTTPDownProgressCallBack& progress,
                             const HTTPDownCompleteCallBack& complete, const std::string& savePath);
    bool SaveFile(const uint8_t* data, int length);
    void CloseFile();
    // Closes the target and deletes it when the download that wrote it did not finish.
    void DropUnfinishedFile();
    void AbortRunning();

    int64_t downloadLength_ = 0;
    int64_t processedBytes_ = 0;
    std::unique_ptr<std::ofstream> fileStream;
    bool fileWritten_ = false;
    int refusedStatus_ = 0; // the status of the running download's answer when it is not written
};

} // namespace Tolvik
