// Loom.QueueOnMainThread from 8 worker threads, drained on the main thread, against a plain
// mutex-and-vector queue drained the same way. Prints the ratio of actions per second.
#include <benchmark/benchmark.h>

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
        for (auto& a : batch_) a();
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
            for (int i = 0; i < kPerWorker; ++i) push([&ran] { ++ran; });
        });
    go.store(true, std::memory_order_release);
    while (ran < kTotal) drain();
    for (auto& w : workers) w.join();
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
BENCHMARK(BM_PlainMutexVector)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_LoomQueueOnMainThread)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(7)->ReportAggregatesOnly(true);

// Keeps the items-per-second figure of each run to print the ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> itemsPerSecond;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Aggregate || r.aggregate_name != "median") continue;
            auto it = r.counters.find("items_per_second");
            if (it != r.counters.end()) itemsPerSecond[r.benchmark_name()] = it->second;
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Interleave the repetitions of the two, so that a change in the machine's load during the run
    // weighs on both alike.
    std::vector<char*> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double plain = 0, loom = 0;
    for (auto& [name, ips] : reporter.itemsPerSecond) {
        if (name.find("BM_PlainMutexVector") == 0) plain = ips;
        if (name.find("BM_LoomQueueOnMainThread") == 0) loom = ips;
    }
    if (plain > 0 && loom > 0)
        std::printf("Loom.QueueOnMainThread / plain mutex-and-vector: %.0f / %.0f actions/s = ratio %.2f (goal >= 0.80)\n",
                    loom, plain, loom / plain);
    benchmark::Shutdown();
    return 0;
}
