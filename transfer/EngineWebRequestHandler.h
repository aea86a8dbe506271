// The download handler that fetches its file with an engine web request on the main thread,
// resuming from the bytes already on disk with a Range header.
#pragma once

#include <memory>

#include "engine/WebRequest.h"
#include "transfer/FileDownloadHandler.h"
#include "transfer/IDownloadHandler.h"
#include "transfer/ResumeCheck.h"

#include <string>

namespace Tolvik {

class EngineWebRequestHandler : public IDownloadHandler,
                                public std::enable_shared_from_this<EngineWebRequestHandler> {
public:
    static constexpr double kTimeoutSeconds = 60;
    static constexpr int kRedirectLimit = 1;

    EngineWebRequestHandler() = default;
    ~EngineWebRequestHandler() override;

    std::shared_ptr<DownloadInfo> info() const override { return m_Info; }
    void setInfo(std::shared_ptr<DownloadInfo> info) override { m_Info = std::move(info); }
    DownloadState state() const override { return m_State; }
    void setState(DownloadState state) override { m_State = state; }
    float progress() const override { return ProgressOf(*m_Info); }
    void Start() override;
    void Cancel() override;

    // The request in flight, or null.
    const std::shared_ptr<engine::WebRequest>& request() const { return m_Request; }

private:
    void OnHeadersReceived();
    void OnOperationCompleted();

    std::shared_ptr<FileDownloadHandler> m_FileDownloadHandler;
    std::shared_ptr<engine::WebRequest> m_Request;
    std::shared_ptr<DownloadInfo> m_Info;
    DownloadState m_State = DownloadState::none;
    int64_t m_RequestedFrom = 0;
    bool m_Refused = false;  // the running request's answer is not written
    std::string m_Validator; // of the answer that began the file, sent as If-Range
    LogThrottle m_LogThrottle;
};

} // namespace Tolvik
