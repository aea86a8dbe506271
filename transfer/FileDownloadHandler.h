// The engine download handler that streams a response body into the record's target file, from
// the record's currentSize on, keeping currentSize equal to the bytes in the file (each chunk is
// flushed before it is counted). A body that would make the file larger than the record's
// totalSize is refused: what it wrote is cut off again and the request is aborted.
#pragma once

#include "engine/WebRequest.h"
#include "transfer/DownloadInfo.h"

#include <cstdint>
#include <fstream>
#include <memory>

namespace Tolvik {

class FileDownloadHandler : public engine::DownloadHandler {
public:
    static constexpr size_t kBufferSize = 1048576;

    explicit FileDownloadHandler(std::shared_ptr<DownloadInfo> info);
    ~FileDownloadHandler() override { CloseStream(); }

    // Opens the target for writing (created when missing, never truncated) at currentSize.
    // False (logged) when it cannot.
    bool OpenOrCreateFile();
    void CloseStream();
    // Refuses every later chunk, so the engine aborts the request.
    void Cancel() { m_IsCancel = true; }
    // Empties the open target and writes from its first byte again (the server sent the whole
    // file instead of the range asked for).
    bool RestartFromZero();

    bool ReceiveData(const uint8_t* data, int dataLength) override;
    float GetProgress() override;
    void CompleteContent() override;

    bool isCancel() const { return m_IsCancel; }
    bool isOpen() const { return m_Stream != nullptr; }

private:
    std::unique_ptr<std::fstream> m_Stream;
    bool m_IsCancel = false;
    std::shared_ptr<DownloadInfo> m_DownloadInfo;
    int64_t m_Length = 0;        // the open file's length
    int64_t m_ResponseStart = 0; // where the current response began writing
};

} // namespace Tolvik
