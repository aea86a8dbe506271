// The download handler that copies its file's body into the target on a thread-pool task, with
// a blocking HTTP request, resuming from the bytes already on disk with a Range header.
//
// While the task runs it is the only writer of the record's currentSize and of the handler's
// state; the main thread reads both when it polls (atomics). Cancel only raises the cancellation
// flag, which the task checks before it takes each chunk (and while the transfer waits).
#pragma once

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

#include "transfer/IDownloadHandler.h"

namespace Tolvik {

class HttpWebRequestHandler : public IDownloadHandler {
public:
    static constexpr size_t kBufferSize = 1048576;
    // The pause after each chunk, which keeps the task from starving the device's other work.
    static constexpr std::chrono::milliseconds kChunkPause{10};

    HttpWebRequestHandler();
    ~HttpWebRequestHandler() override;

    std::shared_ptr<DownloadInfo> info() const override { return m_Shared->info; }
    void setInfo(std::shared_ptr<DownloadInfo> info) override { m_Shared->info = std::move(info); }
    DownloadState state() const override { return m_Shared->state.load(); }
    void setState(DownloadState state) override { m_Shared->state.store(state); }
    float progress() const override { return ProgressOf(*m_Shared->info); }
    void Start() override;
    void Cancel() override { m_Shared->cancel.store(true); }

    // The last task started (invalid before the first Start); ready once it has ended.
    const std::shared_future<void>& task() const { return m_Task; }

private:
    // What the task shares with the handler; the task holds it, so it outlives a dropped handler.
    struct Shared {
        std::shared_ptr<DownloadInfo> info;
        std::atomic<DownloadState> state{DownloadState::none};
        std::atomic<bool> cancel{false};
    };
    static void Download(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> m_Shared;
    std::shared_future<void> m_Task;
};

}  // namespace Tolvik
