#include "transfer/EngineWebRequestHandler.h"

#include "core/TolvikManager.h"
#include "engine/Debug.h"
#include "transfer/ResumeCheck.h"

#include <filesystem>

namespace Tolvik {

namespace fs = std::filesystem;

EngineWebRequestHandler::~EngineWebRequestHandler() {
    if (m_Request) m_Request->Dispose();
}

void EngineWebRequestHandler::Start() {
    m_State = DownloadState::downloading;
    try {
        fs::path folder = fs::path(m_Info->path).parent_path();
        if (!folder.empty() && !fs::is_directory(folder)) fs::create_directories(folder);
    } catch (const std::exception& e) {
        TolvikManager::Instance()->LogException(e);
        m_State = DownloadState::error;
        return;
    }
    const int64_t total = m_Info->totalSize.load();
    const int64_t current = m_Info->currentSize.load();
    if (total == current) {
        m_State = DownloadState::done;
        return;
    }
    m_FileDownloadHandler = std::make_shared<FileDownloadHandler>(m_Info);
    if (!m_FileDownloadHandler->OpenOrCreateFile()) {
        m_State = DownloadState::error;
        m_FileDownloadHandler->CloseStream();
        m_FileDownloadHandler.reset();
        return;
    }
    m_Request = engine::WebRequest::Get(m_Info->url);
    m_Request->timeout = kTimeoutSeconds;
    m_Request->redirectLimit = kRedirectLimit;
    m_Request->downloadHandler = m_FileDownloadHandler;
    m_RequestedFrom = current;
    m_Refused = false;
    m_Request->SetRequestHeader("Range", current != 0 ? "bytes=" + std::to_string(current) + "-" +
                                                            std::to_string(total)
                                                      : std::string("bytes=0-"));
    // A file that changed on the server since its first bytes came back whole (a 200).
    if (current != 0 && !m_Validator.empty()) m_Request->SetRequestHeader("If-Range", m_Validator);
    std::weak_ptr<EngineWebRequestHandler> weak = weak_from_this();
    m_Request->SetHeadersReceivedListener([weak] {
        if (auto self = weak.lock()) self->OnHeadersReceived();
    });
    m_Request->AddCompletedListener([weak] {
        if (auto self = weak.lock()) self->OnOperationCompleted();
    });
    m_Request->SendWebRequest();
}

void EngineWebRequestHandler::OnHeadersReceived() {
    if (!m_Request || !m_FileDownloadHandler) return;
    // Only the record's file from the byte asked for is written: any other answer (an error
    // status, whose body is the server's message, a range from elsewhere, another file) fails the
    // attempt before its first byte, and the attempt is retried.
    const long status = m_Request->responseCode();
    const bool sentIfRange = m_RequestedFrom != 0 && !m_Validator.empty();
    std::string refusal = RefusalOf(status, m_RequestedFrom, m_Info->totalSize.load(),
                                    m_Request->GetResponseHeader("Content-Range"),
                                    m_Request->GetResponseHeader("ETag"), sentIfRange ? m_Validator : "");
    if (!refusal.empty()) {
        m_Refused = true;
        m_FileDownloadHandler->Cancel();
        int held = 0;
        if (m_LogThrottle.Allow(held))
            engine::Debug::LogError("Download of " + m_Info->url + " refused: " + refusal +
                                    (held ? " (" + std::to_string(held) + " more failures)" : ""));
        return;
    }
    // The answer that begins the file (a 200, or a 206 from byte 0) names the version resumes ask for.
    if (status == 200 || m_RequestedFrom == 0)
        m_Validator = ResumeValidator(m_Request->GetResponseHeader("ETag"),
                                      m_Request->GetResponseHeader("Last-Modified"));
    // A server that ignores the Range header (or a file changed since, sent whole for If-Range)
    // answers 200 with the whole file: written at the resume offset it would corrupt the file, so
    // the file is written from its start instead.
    if (m_RequestedFrom != 0 && status == 200) {
        engine::Debug::LogWarning("Range ignored by the server, downloading again from the start: " +
                                  m_Info->url);
        if (!m_FileDownloadHandler->RestartFromZero()) m_FileDownloadHandler->Cancel();
    }
}

void EngineWebRequestHandler::OnOperationCompleted() {
    if (!m_Request) return;
    bool failed = m_Refused || m_Request->result() != engine::WebRequestResult::Success ||
                  m_Request->responseCode() >= 400;
    // The file is closed before the state leaves downloading: the operation completes only then.
    if (m_FileDownloadHandler) m_FileDownloadHandler->CloseStream();
    m_FileDownloadHandler.reset();
    m_Request->Dispose();
    m_Request.reset();
    m_State = !failed && m_Info->currentSize.load() >= m_Info->totalSize.load() ? DownloadState::done
                                                                                : DownloadState::error;
}

void EngineWebRequestHandler::Cancel() {
    if (m_FileDownloadHandler) m_FileDownloadHandler->Cancel();
}

} // namespace Tolvik
