// The main-thread dispatcher: code on any thread hands work to the engine's main thread, at once
// or after a delay in game time, and short actions run on the thread pool, at most maxThreads at a
// time.
//
//   Tolvik::Loom::Initialize();                       // main thread, once, at start-up
//   Tolvik::Loom::QueueOnMainThread([=] { label->text = result; });        // from any thread
//   Tolvik::Loom::QueueOnMainThread([] { Retry(); }, 2.0f);               // 2 s of game time later
//   Tolvik::Loom::RunAsync([data] { Crunch(*data); });
//
// The dispatcher lives on its own persistent object "Loom" and is created at most once per
// process: once it is disabled or destroyed, queued actions are dropped from then on. Each queued
// action runs on its own: one that throws is written to the engine log at exception level and the
// rest of its batch still runs.
//
// The queues live in state shared with the component, so a worker that queues after the
// dispatcher has gone touches only that state, never a freed component.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "engine/Component.h"

namespace Tolvik {

class Loom : public engine::Component {
    ENGINE_OBJECT(Loom, "Tolvik.Loom", engine::Component)
public:
    using Action = std::function<void()>;

    // A delayed action and the game time at which it becomes due.
    struct DelayedQueueItem {
        float time = 0;
        Action action;
    };

    // Most pool actions running at once.
    static inline std::atomic<int> maxThreads{8};
    // Pool actions queued or running.
    static inline std::atomic<int> numThreads{0};

    Loom();
    ~Loom() override;

    // Creates the dispatcher, once, while the engine plays. Does nothing off the main thread:
    // engine objects are made there only.
    static void Initialize();
    // Initialize(), then the live dispatcher or null.
    static Loom* Current();

    // Queues `action` for the dispatcher's next per-frame update. Any thread. What a worker queues
    // before the main thread has made the dispatcher waits for it and runs in its first update.
    static void QueueOnMainThread(Action action);
    // Queues `action` to run in the first update at which game time has reached now + `time`;
    // a delay of exactly 0 is the same as the call above, a negative one is due at once. Any
    // thread. Throws std::invalid_argument for a `time` of NaN or +infinity, which would never
    // come due.
    static void QueueOnMainThread(Action action, float time);

    // Runs `action` on the thread pool. Blocks, sleeping 1 ms between looks, while maxThreads pool
    // actions are outstanding. A failure of the action is swallowed; its slot is always returned.
    static void RunAsync(Action action);

    // For tests: forgets that Initialize ran, so that a new engine can have its own dispatcher.
    // The framework never calls it.
    static void ResetForTesting();

protected:
    void Update() override;
    void OnDisable() override;

private:
    struct Queues;
    // The live dispatcher's queues (before it is made, the ones it will take over); empty once it
    // has gone.
    static std::atomic<std::shared_ptr<Queues>>& LiveQueues();
    static void SetLiveQueues(std::shared_ptr<Queues> queues);
    // The calling thread's hold on the live queues (null when there is none).
    static const std::shared_ptr<Queues>& QueuesForThisThread();
    // Where an action queued now goes: null when it is dropped.
    static const std::shared_ptr<Queues>& QueuesToUse();
    static void RunAction(const Action& action);

    std::shared_ptr<Queues> queues_;
    std::vector<Action> _currentActions;
    std::vector<DelayedQueueItem> _currentDelayed;

    static inline std::atomic<bool> initialized{false};
    static inline std::atomic<Loom*> _current{nullptr};
};

} // namespace Tolvik
