// The download handler that copies its file's body into the target on a thread-pool task, resuming
// from the bytes already on disk with a Range header.
//
// Each read takes up to 1 MiB of what the transfer has delivered (or what is left of the record),
// writes it to the file and then pauses 10 ms; meanwhile the transfer waits in the socket. The
// body is read to its end: one longer than the record's totalSize is refused (what it wrote is cut
// off again) and the task ends in error, as after an error status. A record whose bytes are all in
// already (an attempt that lost only the end of its body) is done without a request.
//
// While the task runs it is the only writer of the record's currentSize and of the handler's
// state; the main thread reads both when it polls (atomics). The task closes the file before it
// stores its final state, so a state other than downloading means the file is complete on disk.
// Cancel only raises the cancellation flag, which the task checks before each read (and at least
// every 100 ms while it waits for data). Start is called while no task runs (state none, error or
// done), as the operation does.
#pragma once

#include "transfer/IDownloadHandler.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <vector>

namespace Tolvik {

class HttpWebRequestHandler : public IDownloadHandler {
public:
    static constexpr size_t kBufferSize = 1048576;
    // The pause after each read, which keeps the task from starving the device's other work.
    static constexpr std::chrono::milliseconds kChunkPause{10};

    HttpWebRequestHandler();
    ~HttpWebRequestHandler() override;

    std::shared_ptr<DownloadInfo> info() const override { return m_Info; }
    void setInfo(std::shared_ptr<DownloadInfo> info) override { m_Info = std::move(info); }
    DownloadState state() const override { return m_Shared->state.load(); }
    void setState(DownloadState state) override { m_Shared->state.store(state); }
    float progress() const override { return ProgressOf(*m_Info); }
    void Start() override;
    void Cancel() override { m_Shared->cancel.store(true); }

    // The last task started (invalid before the first Start); ready once it has ended.
    const std::shared_future<void>& task() const { return m_Task; }

private:
    // What the task shares with the handler; the task holds it, so it outlives a dropped handler.
    struct Shared {
        std::atomic<DownloadState> state{DownloadState::none};
        std::atomic<bool> cancel{false};
        std::vector<uint8_t> bufferBytes = std::vector<uint8_t>(kBufferSize); // read buffer; the task's only
    };
    // The task: copies the body, then stores the final state.
    static void Download(Shared& shared, DownloadInfo& info);
    static DownloadState Copy(Shared& shared, DownloadInfo& info);

    std::shared_ptr<Shared> m_Shared;
    std::shared_ptr<DownloadInfo> m_Info;
    std::shared_future<void> m_Task;
};

} // namespace Tolvik
