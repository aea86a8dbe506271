#include "core/Loom.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/ThreadPool.h"
#include "engine/Time.h"

namespace Tolvik {

// The two lists with their own locks, shared by the dispatcher and every thread that queues.
// The locks are never held together.
struct Loom::Queues {
    std::mutex actionsLock;
    std::vector<Action> actions;
    std::mutex delayedLock;
    std::vector<DelayedQueueItem> delayed;
    // False once the dispatcher is disabled: what arrives later is dropped.
    std::atomic<bool> open{true};
};

std::atomic<std::shared_ptr<Loom::Queues>>& Loom::LiveQueues() {
    static std::atomic<std::shared_ptr<Queues>> queues;
    return queues;
}

namespace {

void RunGuarded(const Loom::Action& action) {
    try {
        action();
    } catch (...) {
        engine::Debug::LogException(std::current_exception(), "Tolvik.Loom.Update");
    }
}

}  // namespace

Loom::Loom() : queues_(std::make_shared<Queues>()) {}

Loom::~Loom() = default;

void Loom::Initialize() {
    if (initialized.load() || !engine::Application::isPlaying()) return;
    if (initialized.exchange(true)) return;
    engine::GameObject* object = engine::GameObject::Create("Loom");
    engine::DontDestroyOnLoad(object);
    Loom* loom = object->AddComponent<Loom>();
    LiveQueues().store(loom->queues_);
    _current.store(loom);
}

Loom* Loom::Current() {
    Initialize();
    return _current.load();
}

void Loom::QueueOnMainThread(Action action) { QueueOnMainThread(std::move(action), 0.0f); }

void Loom::QueueOnMainThread(Action action, float time) {
    Initialize();
    std::shared_ptr<Queues> queues = LiveQueues().load();
    if (!queues) return;  // no live dispatcher: dropped
    if (time == 0.0f) {
        std::lock_guard lock(queues->actionsLock);
        if (queues->open.load()) queues->actions.push_back(std::move(action));
        return;
    }
    DelayedQueueItem item{engine::Time::time() + time, std::move(action)};
    std::lock_guard lock(queues->delayedLock);
    if (queues->open.load()) queues->delayed.push_back(std::move(item));
}

void Loom::RunAsync(Action action) {
    Initialize();
    int n = numThreads.load();
    for (;;) {
        if (n < maxThreads.load()) {
            if (numThreads.compare_exchange_weak(n, n + 1)) break;
            continue;  // n now holds the fresh count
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
    LiveQueues().store(nullptr);
}

void Loom::Update() {
    Queues& q = *queues_;
    {
        std::lock_guard lock(q.actionsLock);
        _currentActions.clear();
        _currentActions.swap(q.actions);
    }
    for (const Action& a : _currentActions) RunGuarded(a);
    _currentActions.clear();

    {
        std::lock_guard lock(q.delayedLock);
        _currentDelayed.clear();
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
    for (const DelayedQueueItem& d : _currentDelayed) RunGuarded(d.action);
    _currentDelayed.clear();
}

void Loom::OnDisable() {
    Loom* self = this;
    if (_current.compare_exchange_strong(self, nullptr)) LiveQueues().store(nullptr);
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

}  // namespace Tolvik
