#include "engine/ThreadPool.h"

#include <algorithm>
#include <stdexcept>

#include "engine/Debug.h"

namespace engine {

ThreadPool::ThreadPool(size_t threadCount) {
    threadCount = std::max<size_t>(threadCount, 1);
    workers_.reserve(threadCount);
    for (size_t i = 0; i < threadCount; ++i)
        workers_.emplace_back([this] { WorkerLoop(); });
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_)
        t.join();
}

ThreadPool& ThreadPool::Shared() {
    static ThreadPool pool(std::max(8u, std::thread::hardware_concurrency()));
    return pool;
}

void ThreadPool::Queue(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) throw std::logic_error("the thread pool is shutting down");
        queue_.push_back(std::move(work));
    }
    wake_.notify_one();
}

void ThreadPool::WorkerLoop() {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return; // stopping, and nothing left to run
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            work();
        } catch (...) {
            Debug::LogException(std::current_exception(), "thread pool work item");
        }
    }
}

} // namespace engine
