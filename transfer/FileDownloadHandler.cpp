/*
 * Writes a response body into the record's target file, starting at the byte count the record
 * already holds. Opening positions the stream at currentSize, each received block is then written
 * there and moves currentSize on, and closing ends the writing. Data is accepted only between a
 * successful open and the close or a cancel. File errors are logged and come back as false instead
 * of leaving as exceptions.
 */
#include "transfer/FileDownloadHandler.h"

#include "core/TolvikManager.h"
#include "engine/File.h"

#include <algorithm>
#include <filesystem>

namespace Tolvik {

namespace fs = std::filesystem;

FileDownloadHandler::FileDownloadHandler(std::shared_ptr<DownloadInfo> info)
    : engine::DownloadHandler(kBufferSize), m_DownloadInfo(std::move(info)) {}

bool FileDownloadHandler::OpenOrCreateFile() {
    // Opening again lifts an earlier cancel, which would otherwise make ReceiveData turn down
    // every block.
    m_IsCancel = false;
    try {
        CloseStream();
        const std::string& path = m_DownloadInfo->path;
        // An in-and-out stream does not create a missing file, so an empty one is made first.
        // Neither open truncates, which keeps the bytes a resume builds on.
        if (!fs::exists(path)) {
            std::ofstream create(path, std::ios::binary | std::ios::app);
            if (!create) throw engine::IOException("Could not create file '" + path + "'");
        }
        auto stream = std::make_unique<std::fstream>(path, std::ios::binary | std::ios::in | std::ios::out);
        if (!*stream) throw engine::IOException("Could not open file '" + path + "'");
        m_Length = static_cast<int64_t>(fs::file_size(path));
        // Remembered as the point an oversized body is cut back to.
        m_ResponseStart = m_DownloadInfo->currentSize.load();
        stream->seekp(static_cast<std::streamoff>(m_ResponseStart), std::ios::beg);
        if (!*stream) throw engine::IOException("Could not seek in file '" + path + "'");
        m_Stream = std::move(stream);
        return true;
    } catch (const std::exception& e) {
        TolvikManager::Instance()->LogException(e);
        return false;
    }
}

bool FileDownloadHandler::RestartFromZero() {
    try {
        CloseStream();
        fs::resize_file(m_DownloadInfo->path, 0);
        // Must be zero before the reopening below, which seeks to currentSize.
        m_DownloadInfo->currentSize = 0;
    } catch (const std::exception& e) {
        TolvikManager::Instance()->LogException(e);
        return false;
    }
    return OpenOrCreateFile();
}

bool FileDownloadHandler::ReceiveData(const uint8_t* data, int dataLength) {
    if (!data || dataLength <= 0 || m_IsCancel || !m_Stream) return false;
    try {
        std::streamoff at = m_Stream->tellp();
        // With a total of 100 and the position at 90, 10 bytes fit exactly, while 15 would reach
        // 105 and are refused. If the response began at 40, the file goes back to 40 bytes. The
        // stream is closed before that cut, so later blocks find none and are turned down too.
        if (at >= 0 && static_cast<int64_t>(at) + dataLength > m_DownloadInfo->totalSize.load()) {
            // More than the record's size: this is not the record's file (a wrong record, or a
            // server that serves another file), and written it would never let the sums meet.
            CloseStream();
            RefuseOversizedBody(*m_DownloadInfo, m_ResponseStart);
            m_Length = m_ResponseStart;
            return false;
        }
        // Flushed at once, so that currentSize counts bytes that are in the file.
        m_Stream->write(reinterpret_cast<const char*>(data), dataLength);
        m_Stream->flush();
        if (at < 0 || !*m_Stream)
            throw engine::IOException("Could not write file '" + m_DownloadInfo->path + "'");
        m_Length = std::max<int64_t>(m_Length, static_cast<int64_t>(at) + dataLength);
        m_DownloadInfo->currentSize = m_Length;
        return true;
    } catch (const std::exception& e) {
        TolvikManager::Instance()->LogException(e);
        return false;
    }
}

float FileDownloadHandler::GetProgress() {
    // Divided as floating point, so a total of 0 gives no integer division trap, but the result is
    // then not a finite number.
    return static_cast<float>(static_cast<double>(m_DownloadInfo->currentSize.load()) /
                              static_cast<double>(m_DownloadInfo->totalSize.load()));
}

void FileDownloadHandler::CompleteContent() {
    engine::DownloadHandler::CompleteContent();
    CloseStream();
}

void FileDownloadHandler::CloseStream() {
    // Calling this again is harmless, so every path may close without checking first.
    if (!m_Stream) return;
    m_Stream->close();
    m_Stream.reset();
}

} // namespace Tolvik
