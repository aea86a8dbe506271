// Downloads a list of files, at most a given number at once, each by its own download handler,
// restarting failed transfers from the bytes already on disk.
//
//   std::vector<std::shared_ptr<Tolvik::DownloadInfo>> files{info};
//   auto op = Tolvik::DownloadAsyncOperation::Start<Tolvik::EngineWebRequestHandler>(files, 1);
//   op->completed.Add([](Tolvik::DownloadAsyncOperation& done) { ... });  // also polls once
//   while (!op->isDone()) { show(op->progress()); co_await engine::NextFrame{}; }
//
// The operation has no thread or timer: it advances only when polled (isDone, or its wait test
// when a frame routine waits on it), on the main thread. Each poll starts at most one idle
// handler, turns failed handlers idle again (so they restart at a later poll) and sums the bytes.
// `completed` is raised once, by the first poll that finds every byte in and no transfer still
// running (so every file is closed); never after Cancel.
#pragma once

#include "engine/Routine.h"
#include "transfer/DownloadInfo.h"
#include "transfer/IDownloadHandler.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Tolvik {

class DownloadAsyncOperation : public engine::Awaitable {
public:
    using CompletedHandler = std::function<void(DownloadAsyncOperation&)>;

    // The completion event: a list of handlers taking the operation.
    class CompletedEvent {
    public:
        // Adds `handler` and polls the operation once (see the class comment). Returns its id.
        int Add(CompletedHandler handler);
        void Remove(int id);

    private:
        friend class DownloadAsyncOperation;
        explicit CompletedEvent(DownloadAsyncOperation& owner) : owner_(owner) {}
        DownloadAsyncOperation& owner_;
        std::vector<std::pair<int, CompletedHandler>> handlers_;
        int nextId_ = 1;
    };

    // A new operation over `files` with handlers of type T (made with T's constructor without
    // arguments). Any file at a record's path is deleted. No transfer begins here. Throws
    // std::invalid_argument, touching no file, when two records share one path.
    template <class T>
    static std::shared_ptr<DownloadAsyncOperation>
    Start(const std::vector<std::shared_ptr<DownloadInfo>>& files, int parallelCount) {
        std::vector<std::shared_ptr<IDownloadHandler>> handlers;
        handlers.reserve(files.size());
        for (size_t i = 0; i < files.size(); ++i)
            handlers.push_back(std::make_shared<T>());
        return Make(files, std::move(handlers), parallelCount);
    }

    DownloadAsyncOperation(const DownloadAsyncOperation&) = delete;
    DownloadAsyncOperation& operator=(const DownloadAsyncOperation&) = delete;

    // Polls: true when every byte of every record is in and no handler is downloading, or after
    // Cancel.
    bool isDone();
    // Bytes in over bytes expected over the whole list, as of the last poll (0/0 is not a number).
    float progress() const { return m_Progress; }
    // The handlers in the records' order; null after Cancel.
    const std::vector<std::shared_ptr<IDownloadHandler>>* downloadHandles() const {
        return m_DownloadHandles ? &*m_DownloadHandles : nullptr;
    }
    // Cancels the running transfers and drops the handlers; the operation then stays done.
    void Cancel();

    // The wait test: polls, and keeps a waiting routine suspended while not done.
    bool KeepWaiting() override { return !isDone(); }

    CompletedEvent completed{*this};

private:
    DownloadAsyncOperation() = default;
    static std::shared_ptr<DownloadAsyncOperation>
    Make(const std::vector<std::shared_ptr<DownloadInfo>>& files,
         std::vector<std::shared_ptr<IDownloadHandler>> handlers, int parallelCount);
    void Update();

    std::optional<std::vector<std::shared_ptr<IDownloadHandler>>> m_DownloadHandles;
    int m_ParallelCount = 0;
    float m_Progress = 0;
    bool m_Raised = false;
};

} // namespace Tolvik
