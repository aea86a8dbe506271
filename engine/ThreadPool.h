// A fixed set of worker threads that run queued work items in queue order.
//
//   engine::ThreadPool::Shared().Queue([data] { Crunch(*data); });
//
// Work handed to the pool must own what it touches (capture by value or shared_ptr): it may run
// after the code that queued it has gone. An exception escaping a work item is written to the
// engine log at exception level and the worker goes on. Queue() may be called from any thread,
// also from inside a work item.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

class ThreadPool {
public:
    explicit ThreadPool(size_t threadCount);
    // Runs the work still queued, then joins the workers.
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // The process-wide pool (at least 8 workers, or one per hardware thread).
    static ThreadPool& Shared();

    // Queues `work`; throws std::logic_error once the pool is shutting down.
    void Queue(std::function<void()> work);
    size_t ThreadCount() const { return workers_.size(); }

private:
    void WorkerLoop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

} // namespace engine
