// The download handler that copies its file's body into the target on a thread-pool task, resuming
// from the bytes already on disk with a Range header.
//
// Each read takes up to 1 MiB of what the transfer has delivered (or what is left of the record),
// writes it to the file and then pauses 10 ms; meanwhile the transfer waits in the socket. The
// body is read to its end: one longer than the record's totalSize is refused (what it wrote is cut
// off again) and the task ends in error, as after an error status. A record whose bytes are all in
// already (an attempt that lost only the end of its body) is done without a request.
//
// Only the record's file from the byte asked for is written (see ResumeCheck.h); a resume sends
// If-Range with the validator of the answer that began the file. Redirects are followed up to
// kRedirectLimit; an attempt that receives no byte for `stallLimit` ends in error, as a read
// time-out does. Failed attempts are logged once per second at most.
//
// The task takes the record's url, path and totalSize when it is started, and never reads them
// again. While it runs it is the only writer of the record's currentSize and of the handler's
// state; the main thread reads both when it polls (atomics). The task closes the file before it
// stores its final state, so a state other than downloading means the file is complete on disk.
// Cancel raises the cancellation flag, which the task checks before each read (and at least every
// 100 ms while it waits for data), and waits for a chunk being written to be in: from its return
// on, the task touches neither the record nor the file, so a new operation over the same records
// sees only its own bytes. Start is called while no task of the handler runs, or after Cancel.
#pragma once

#include "transfer/IDownloadHandler.h"
#include "transfer/ResumeCheck.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Tolvik {

class HttpWebRequestHandler : public IDownloadHandler {
public:
    static constexpr size_t kBufferSize = 1048576;
    // The pause after each read, which keeps the task from starving the device's other work.
    static constexpr std::chrono::milliseconds kChunkPause{10};

    static constexpr int kRedirectLimit = 50;
    static constexpr std::chrono::seconds kStallLimit{300};
    // Test seam: called on the task before each chunk is written (a slow device's writes).
    static inline std::function<void()> beforeChunkWrite;

    // An attempt that receives no byte for this long ends in error, as a read time-out does.
    std::chrono::seconds stallLimit = kStallLimit;

    HttpWebRequestHandler();
    ~HttpWebRequestHandler() override;

    std::shared_ptr<DownloadInfo> info() const override { return m_Info; }
    void setInfo(std::shared_ptr<DownloadInfo> info) override { m_Info = std::move(info); }
    DownloadState state() const override { return m_Shared->state.load(); }
    void setState(DownloadState state) override { m_Shared->state.store(state); }
    float progress() const override { return ProgressOf(*m_Info); }
    void Start() override;
    void Cancel() override;

    // The last task started (invalid before the first Start); ready once it has ended.
    const std::shared_future<void>& task() const { return m_Task; }

    // What one task shares with the handler; the task holds it, so it outlives a dropped handler.
    struct Shared {
        std::atomic<DownloadState> state{DownloadState::none};
        std::atomic<bool> cancel{false};
        // Held while the task writes the file or the record, and by Cancel; `cancelled` under it.
        std::mutex guard;
        bool cancelled = false;
        std::vector<uint8_t> bufferBytes = std::vector<uint8_t>(kBufferSize); // read buffer; the task's only
        // What the task was started with (copied from the record on the main thread).
        std::string url, path;
        int64_t totalSize = 0;
        long stallSeconds = 0;
        std::string validator; // sent as If-Range; the task replaces it after a 200 (under guard)
        std::shared_ptr<LogThrottle> throttle;
    };
    // The task: copies the body, then stores the final state.
    static void Download(Shared& shared, DownloadInfo& info);
    static DownloadState Copy(Shared& shared, DownloadInfo& info);

    std::shared_ptr<Shared> m_Shared;
    std::shared_ptr<LogThrottle> m_LogThrottle = std::make_shared<LogThrottle>();
    std::shared_ptr<DownloadInfo> m_Info;
    std::shared_future<void> m_Task;
};

} // namespace Tolvik
