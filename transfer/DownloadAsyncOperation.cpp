#include "transfer/DownloadAsyncOperation.h"

#include "core/TolvikManager.h"

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <system_error>

namespace Tolvik {

std::shared_ptr<DownloadAsyncOperation>
DownloadAsyncOperation::Make(const std::vector<std::shared_ptr<DownloadInfo>>& files,
                             std::vector<std::shared_ptr<IDownloadHandler>> handlers, int parallelCount) {
    // Two records with one target would write one file with two transfers: refused before any
    // file is touched.
    std::map<std::filesystem::path, size_t> targets;
    for (size_t i = 0; i < files.size(); ++i) {
        std::error_code ec;
        std::filesystem::path target = std::filesystem::absolute(files[i]->path, ec).lexically_normal();
        if (ec) target = std::filesystem::path(files[i]->path).lexically_normal();
        auto [it, added] = targets.emplace(target, i);
        if (!added)
            throw std::invalid_argument("Download records " + std::to_string(it->second) + " and " +
                                        std::to_string(i) + " share the path '" + files[i]->path + "'");
    }
    std::shared_ptr<DownloadAsyncOperation> op(new DownloadAsyncOperation());
    op->m_ParallelCount = parallelCount;
    for (size_t i = 0; i < files.size(); ++i) {
        const auto& file = files[i];
        std::error_code ec;
        if (std::filesystem::is_regular_file(file->path, ec)) std::filesystem::remove(file->path, ec);
        // The file is gone, so nothing of it is in: the handlers write from currentSize on.
        file->currentSize = 0;
        handlers[i]->setInfo(file);
    }
    op->m_DownloadHandles = std::move(handlers);
    return op;
}

void DownloadAsyncOperation::Update() {
    if (!m_DownloadHandles) return;
    int downloading = 0;
    for (const auto& handler : *m_DownloadHandles) {
        DownloadState state = handler->state();
        if (state == DownloadState::downloading) ++downloading;
        if (state == DownloadState::error) handler->setState(DownloadState::none);
    }
    if (downloading >= m_ParallelCount || m_DownloadHandles->empty()) return;
    for (const auto& handler : *m_DownloadHandles) {
        if (handler->state() == DownloadState::none) {
            handler->Start();
            return;
        }
    }
}

bool DownloadAsyncOperation::isDone() {
    if (!m_DownloadHandles) return true;
    Update();
    int64_t current = 0;
    int64_t total = 0;
    for (const auto& handler : *m_DownloadHandles) {
        const auto info = handler->info();
        current += info->currentSize.load();
        total += info->totalSize.load();
    }
    m_Progress = static_cast<float>(static_cast<double>(current) / static_cast<double>(total));
    if (current != total) return false;
    // Equal sums are not enough: a transfer still open may hold its last bytes in the file's
    // buffers (or in a body not yet ended). Only once no handler is downloading is every file
    // closed, so a completion handler that opens one reads it whole.
    for (const auto& handler : *m_DownloadHandles)
        if (handler->state() == DownloadState::downloading) return false;
    if (!m_Raised) {
        m_Raised = true;
        // A handler may add or remove handlers: call the ones present now.
        auto handlers = completed.handlers_;
        for (auto& [id, handler] : handlers)
            handler(*this);
    }
    return true;
}

void DownloadAsyncOperation::Cancel() {
    if (!m_DownloadHandles) return;
    for (const auto& handler : *m_DownloadHandles)
        if (handler->state() == DownloadState::downloading) handler->Cancel();
    m_DownloadHandles.reset();
}

int DownloadAsyncOperation::CompletedEvent::Add(CompletedHandler handler) {
    int id = nextId_++;
    bool raisedBefore = owner_.m_Raised;
    handlers_.emplace_back(id, handler);
    owner_.isDone();
    if (raisedBefore && owner_.m_DownloadHandles) handler(owner_);
    return id;
}

void DownloadAsyncOperation::CompletedEvent::Remove(int id) {
    std::erase_if(handlers_, [id](const auto& h) { return h.first == id; });
}

} // namespace Tolvik
