// Per-frame cost of the engine's update stage and of resuming waiting frame routines.
//
// BM_FrameUpdate runs whole frames over 10,000 components that override Update; BM_PlainVirtualLoop
// calls Update on the same 10,000 components in a plain loop. The ratio of the two is printed at the
// end (goal: at most 1.5).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"

namespace {

// Shared by the three benchmarks, so their per-item figures compare; the text printed in main
// spells out 10,000 and has to change with it.
constexpr int kCount = 10000;

class Ticker : public engine::Component {
    ENGINE_OBJECT(Ticker, "Bench.Ticker", engine::Component)
public:
    int ticks = 0;
    // DoNotOptimize keeps the compiler from dropping the increment, which is all the work an
    // update does.
    void Update() override { benchmark::DoNotOptimize(++ticks); }
};

// Carries nanoseconds per iteration from the benchmarks to main. The library may call a benchmark
// several times while it settles the iteration count; each call overwrites its entry, so the last
// one stands.
std::map<std::string, double>& Results() {
    static std::map<std::string, double> r;
    return r;
}

void Record(benchmark::State& state) { state.SetItemsProcessed(state.iterations() * kCount); }

void BM_FrameUpdate(benchmark::State& state) {
    engine::Engine eng;
    engine::Time::setFixedDeltaTime(1000.0f); // no fixed steps: measure the update stage
    auto* root = engine::GameObject::Create("root");
    for (int i = 0; i < kCount; ++i)
        root->AddComponent<Ticker>();
    eng.RunFrame(0.016f); // first-frame callbacks
    // Started after the set-up and the first frame, so neither enters the average: 50 ms over
    // 1,000 iterations is stored as 50,000 ns.
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        eng.RunFrame(0.016f);
    double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    Results()["frame"] = ns / static_cast<double>(state.iterations());
    Record(state);
}
BENCHMARK(BM_FrameUpdate)->Unit(benchmark::kMicrosecond);

void BM_PlainVirtualLoop(benchmark::State& state) {
    engine::Engine eng;
    auto* root = engine::GameObject::Create("root");
    // Base-class pointers make each call below a virtual one; no frame is run here.
    std::vector<engine::Component*> items;
    for (int i = 0; i < kCount; ++i)
        items.push_back(root->AddComponent<Ticker>());
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        for (auto& p : items)
            p->Update();
    double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    Results()["plain"] = ns / static_cast<double>(state.iterations());
    Record(state);
}
BENCHMARK(BM_PlainVirtualLoop)->Unit(benchmark::kMicrosecond);

class Waiter : public engine::Component {
    ENGINE_OBJECT(Waiter, "Bench.Waiter", engine::Component)
public:
    // Never finishes: each resume runs only to the next co_await, so a frame's cost is the
    // resuming itself.
    engine::Routine Loop() {
        for (;;)
            co_await engine::NextFrame{};
    }
};

void BM_ResumeWaitingRoutines(benchmark::State& state) {
    engine::Engine eng;
    engine::Time::setFixedDeltaTime(1000.0f);
    auto* w = engine::GameObject::Create("w")->AddComponent<Waiter>();
    for (int i = 0; i < kCount; ++i)
        w->StartRoutine(w->Loop());
    // Runs one frame untimed, before the measured loop begins.
    eng.RunFrame(0.016f);
    for (auto _ : state)
        eng.RunFrame(0.016f);
    Record(state);
}
BENCHMARK(BM_ResumeWaitingRoutines)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    auto& r = Results();
    // A benchmark filter can leave either entry out; count is asked first because operator[] would
    // insert a zero. Example: 30,000 ns against 20,000 ns prints 1.50.
    if (r.count("frame") && r.count("plain") && r["plain"] > 0)
        std::printf("ratio frame update / plain virtual loop (10,000 components): %.2f (goal <= 1.5)\n",
                    r["frame"] / r["plain"]);
    return 0;
}
