#include "core/Loom.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/ThreadPool.h"
#include "engine/Time.h"

namespace Tolvik {

// The two lists with their own locks, shared by the dispatcher and every thread that queues.
// The locks are never held together. Every lock and every list has a cache line of its own:
// threads waiting for a lock then do not pull the list's line away from the thread that holds
// the lock and is appending to it, and the two pairs never share a line.
struct Loom::Queues {
    alignas(64) std::mutex actionsLock;
    alignas(64) std::vector<Action> actions;
    alignas(64) std::mutex delayedLock;
    alignas(64) std::vector<DelayedQueueItem> delayed;
    // False once the dispatcher is disabled: what arrives later is dropped.
    alignas(64) std::atomic<bool> open{true};
};

// Until the dispatcher is made, these are the queues it will take over, so that what a worker
// queues before the main thread's Initialize is kept for it.
std::atomic<std::shared_ptr<Loom::Queues>>& Loom::LiveQueues() {
    static std::atomic<std::shared_ptr<Queues>> queues{std::make_shared<Queues>()};
    return queues;
}

namespace {
// Bumped after every change of the live queues, so that a thread knows when its hold is stale.
std::atomic<uint64_t> g_queuesGeneration{1};
} // namespace

void Loom::SetLiveQueues(std::shared_ptr<Queues> queues) {
    LiveQueues().store(std::move(queues));
    g_queuesGeneration.fetch_add(1, std::memory_order_release);
}

// Each thread keeps its own reference to the live queues and refreshes it only when they change:
// queueing then costs one read of a rarely written counter instead of a reference-count round
// trip on a shared control block. A hold on queues that have since closed is harmless: they
// refuse new actions (see `open`), and the hold is dropped at the thread's next call.
const std::shared_ptr<Loom::Queues>& Loom::QueuesForThisThread() {
    thread_local std::shared_ptr<Queues> held;
    thread_local uint64_t heldGeneration = 0;
    uint64_t generation = g_queuesGeneration.load(std::memory_order_acquire);
    if (generation != heldGeneration) {
        held = LiveQueues().load();
        heldGeneration = generation;
    }
    return held;
}

namespace {

void RunGuarded(const Loom::Action& action) {
    try {
        action();
    } catch (...) {
        engine::Debug::LogException(std::current_exception(), "Tolvik.Loom.Update");
    }
}

} // namespace

Loom::Loom() : queues_(std::make_shared<Queues>()) {}

Loom::~Loom() = default;

void Loom::Initialize() {
    // Engine objects are made on the main thread only: a worker that gets here first leaves the
    // dispatcher to the main thread, and what it queues waits in the live queues meanwhile.
    if (initialized.load() || !engine::Debug::IsMainThread() || !engine::Application::isPlaying()) return;
    if (initialized.exchange(true)) return;
    engine::GameObject* object = engine::GameObject::Create("Loom");
    engine::DontDestroyOnLoad(object);
    Loom* loom = object->AddComponent<Loom>();
    loom->queues_ = LiveQueues().load(); // the queues workers may have used already
    _current.store(loom);
}

Loom* Loom::Current() {
    Initialize();
    return _current.load();
}

// Null when there is no live dispatcher and none to come for the caller: on the main thread when
// Initialize could not make one (the engine is not playing), on any thread once it has gone.
const std::shared_ptr<Loom::Queues>& Loom::QueuesToUse() {
    static const std::shared_ptr<Queues> none;
    Initialize();
    if (!initialized.load() && engine::Debug::IsMainThread()) return none;
    return QueuesForThisThread();
}

void Loom::QueueOnMainThread(Action action) {
    const std::shared_ptr<Queues>& queues = QueuesToUse();
    if (!queues) return; // dropped
    std::lock_guard lock(queues->actionsLock);
    if (queues->open.load(std::memory_order_relaxed)) queues->actions.push_back(std::move(action));
}

void Loom::QueueOnMainThread(Action action, float time) {
    // Game time never reaches NaN or +infinity: such an item would wait for ever.
    if (std::isnan(time) || time == std::numeric_limits<float>::infinity())
        throw std::invalid_argument(
            "Loom.QueueOnMainThread: time must be a number of seconds, not NaN or infinity");
    if (time == 0.0f) return QueueOnMainThread(std::move(action));
    const std::shared_ptr<Queues>& queues = QueuesToUse();
    if (!queues) return;
    DelayedQueueItem item{engine::Time::time() + time, std::move(action)};
    std::lock_guard lock(queues->delayedLock);
    if (queues->open.load(std::memory_order_relaxed)) queues->delayed.push_back(std::move(item));
}

void Loom::RunAsync(Action action) {
    Initialize();
    int n = numThreads.load();
    for (;;) {
        if (n < maxThreads.load()) {
            if (numThreads.compare_exchange_weak(n, n + 1)) break;
            continue; // n now holds the fresh count
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        n = numThreads.load();
    }
    try {
        engine::ThreadPool::Shared().Queue([action = std::move(action)] { RunAction(action); });
    } catch (...) {
        --numThreads;
        throw;
    }
}

void Loom::RunAction(const Action& action) {
    try {
        action();
    } catch (...) {
        // Pool actions fail silently; the slot is returned below in every case.
    }
    --numThreads;
}

void Loom::ResetForTesting() {
    initialized.store(false);
    _current.store(nullptr);
    SetLiveQueues(std::make_shared<Queues>());
}

void Loom::Update() {
    Queues& q = *queues_;
    // Last update's batches are released outside the locks: a destructor of something an action
    // captured may queue again.
    _currentActions.clear();
    {
        std::lock_guard lock(q.actionsLock);
        _currentActions.swap(q.actions);
    }
    for (const Action& a : _currentActions)
        RunGuarded(a);

    _currentDelayed.clear();
    {
        std::lock_guard lock(q.delayedLock);
        float now = engine::Time::time();
        auto keep = q.delayed.begin();
        for (auto it = q.delayed.begin(); it != q.delayed.end(); ++it) {
            if (it->time <= now) {
                _currentDelayed.push_back(std::move(*it));
                continue;
            }
            if (keep != it) *keep = std::move(*it);
            ++keep;
        }
        q.delayed.erase(keep, q.delayed.end());
    }
    for (const DelayedQueueItem& d : _currentDelayed)
        RunGuarded(d.action);
}

void Loom::OnDisable() {
    Loom* self = this;
    if (_current.compare_exchange_strong(self, nullptr)) SetLiveQueues(nullptr);
    // Actions still queued on a disabled dispatcher never run.
    queues_->open.store(false);
    std::vector<Action> droppedActions;
    std::vector<DelayedQueueItem> droppedDelayed;
    {
        std::lock_guard lock(queues_->actionsLock);
        droppedActions.swap(queues_->actions);
    }
    {
        std::lock_guard lock(queues_->delayedLock);
        droppedDelayed.swap(queues_->delayed);
    }
    // The dropped actions are destroyed here, outside the locks.
}

} // namespace Tolvik
