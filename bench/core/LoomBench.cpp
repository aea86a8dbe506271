// Loom.QueueOnMainThread from 8 worker threads, drained on the main thread, against a plain
// mutex-and-vector queue drained the same way. Prints the ratio of actions per second.
#include <benchmark/benchmark.h>

#include "bench/common/MedianRatio.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/Loom.h"
#include "engine/Engine.h"

namespace {

constexpr int kWorkers = 8;
constexpr int kPerWorker = 20000;
constexpr int kTotal = kWorkers * kPerWorker;

// The baseline: one lock, one vector, swapped out and run on the main thread.
class PlainQueue {
public:
    void Push(std::function<void()> action) {
        std::lock_guard lock(mutex_);
        actions_.push_back(std::move(action));
    }
    void Drain() {
        {
            std::lock_guard lock(mutex_);
            batch_.clear();
            batch_.swap(actions_);
        }
        for (auto& a : batch_)
            a();
    }

private:
    std::mutex mutex_;
    std::vector<std::function<void()>> actions_, batch_;
};

template <class Push, class Drain>
void RunRound(Push push, Drain drain, int& ran) {
    ran = 0;
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < kWorkers; ++t)
        workers.emplace_back([&] {
            while (!go.load(std::memory_order_acquire)) {
            }
            for (int i = 0; i < kPerWorker; ++i)
                push([&ran] { ++ran; });
        });
    go.store(true, std::memory_order_release);
    while (ran < kTotal)
        drain();
    for (auto& w : workers)
        w.join();
}

void BM_PlainMutexVector(benchmark::State& state) {
    // On the heap, like Loom's queues, so that its cache-line placement does not change from run
    // to run with the stack's.
    auto queue = std::make_unique<PlainQueue>();
    int ran = 0;
    for (auto _ : state)
        RunRound([&](std::function<void()> a) { queue->Push(std::move(a)); }, [&] { queue->Drain(); }, ran);
    state.SetItemsProcessed(state.iterations() * kTotal);
}

void BM_LoomQueueOnMainThread(benchmark::State& state) {
    Tolvik::Loom::ResetForTesting();
    engine::Engine engine;
    Tolvik::Loom::Initialize();
    int ran = 0;
    for (auto _ : state)
        RunRound([](std::function<void()> a) { Tolvik::Loom::QueueOnMainThread(std::move(a)); },
                 [&] { engine.RunFrame(0.0f); }, ran);
    state.SetItemsProcessed(state.iterations() * kTotal);
}

// Lock contention makes single runs noisy: the ratio is taken from the medians of several
// repetitions.
BENCHMARK(BM_PlainMutexVector)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_LoomQueueOnMainThread)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    auto medians = benchcommon::RunWithMedians(argc, argv, "items_per_second");
    double plain = benchcommon::Find(medians, "BM_PlainMutexVector");
    double loom = benchcommon::Find(medians, "BM_LoomQueueOnMainThread");
    if (plain > 0 && loom > 0)
        std::printf("Loom.QueueOnMainThread / plain mutex-and-vector: %.0f / %.0f actions/s = ratio %.2f "
                    "(goal >= 0.80)\n",
                    loom, plain, loom / plain);
    return 0;
}
