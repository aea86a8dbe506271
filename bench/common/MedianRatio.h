// Shared by the benchmark programs that compare a piece against its baseline in one binary: runs
// the benchmarks with their repetitions interleaved (a change in the machine's load during the run
// then weighs on both alike) and keeps the median of one counter per benchmark, so the program can
// print the ratio at the end.
//
//   BENCHMARK(BM_Baseline)->Repetitions(5)->ReportAggregatesOnly(true);
//   ...
//   int main(int argc, char** argv) {
//       auto medians = benchcommon::RunWithMedians(argc, argv, "items_per_second");
//       double base = benchcommon::Find(medians, "BM_Baseline");
//       ...
//   }
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace benchcommon {

class MedianReporter : public benchmark::ConsoleReporter {
public:
    explicit MedianReporter(std::string counter) : counter_(std::move(counter)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Aggregate || r.aggregate_name != "median") continue;
            auto it = r.counters.find(counter_);
            if (it != r.counters.end()) medians[r.benchmark_name()] = it->second;
        }
    }

    std::map<std::string, double> medians;

private:
    std::string counter_;
};

// Runs every registered benchmark, repetitions interleaved, and returns the median of `counter`
// by benchmark name. Calls benchmark::Shutdown before it returns.
inline std::map<std::string, double> RunWithMedians(int argc, char** argv, const std::string& counter) {
    std::vector<char*> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    MedianReporter reporter(counter);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.medians;
}

// The median of the first benchmark whose name starts with `prefix`, or 0.
inline double Find(const std::map<std::string, double>& medians, const std::string& prefix) {
    for (const auto& [name, value] : medians)
        if (name.compare(0, prefix.size(), prefix) == 0) return value;
    return 0;
}

} // namespace benchcommon
