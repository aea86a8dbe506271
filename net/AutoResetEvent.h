// A signal that releases one waiting thread and then resets itself. Setting it while nobody waits
// leaves it signalled, so the next wait returns at once.
#pragma once

#include <condition_variable>
#include <mutex>

namespace Tolvik::Network {

class AutoResetEvent {
public:
    explicit AutoResetEvent(bool signalled) : signalled_(signalled) {}

    void Set() {
        {
            std::lock_guard lock(mutex_);
            signalled_ = true;
        }
        wake_.notify_one();
    }

    void WaitOne() {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return signalled_; });
        signalled_ = false;
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool signalled_;
};

} // namespace Tolvik::Network
