// Shared by the renderer benchmarks: runs them with the usual console output, then prints each
// requested ratio of two benchmarks' real times (ours over its baseline) from the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace benchratio {

// Keeps one real time per benchmark: its run, or the median of its repetitions
// (which a neighbour's burst of work moves less than the mean).
class TimeReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                times[name] = run.GetAdjustedRealTime();
                cpuTimes[name] = run.GetAdjustedCPUTime();
                fromMedian[name] = true;
            } else if (run.run_type == Run::RT_Iteration && !fromMedian[name]) {
                times[name] = run.GetAdjustedRealTime();
                cpuTimes[name] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
    // The process's processor time: for single-threaded work, what a loaded
    // machine's preemptions do not add to.
    std::map<std::string, double> cpuTimes;

private:
    std::map<std::string, bool> fromMedian;
};

// The command line with, unless it names its own repetitions, `repetitions`
// runs of every benchmark interleaved at random: machines that run other work
// meanwhile move single runs about, and a ratio of medians (or of bests) from
// interleaved runs compares like with like.
inline std::vector<char*> withRepetitions(int argc, char** argv, int repetitions, bool aggregatesOnly) {
    static std::string count, interleaving = "--benchmark_enable_random_interleaving=true",
                              aggregates = "--benchmark_report_aggregates_only=true";
    std::vector<char*> args(argv, argv + argc);
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0) return args;
    count = "--benchmark_repetitions=" + std::to_string(repetitions);
    args.insert(args.begin() + 1, {&count[0], &interleaving[0]});
    if (aggregatesOnly) args.insert(args.begin() + 1, &aggregates[0]);
    return args;
}

struct Ratio {
    const char* label;
    const char* ours;      // benchmark name
    const char* baseline;  // benchmark name
};

inline int runAndReport(int argc, char** argv, std::initializer_list<Ratio> ratios) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const Ratio& r : ratios) {
        const auto ours = reporter.times.find(r.ours);
        const auto base = reporter.times.find(r.baseline);
        if (ours == reporter.times.end() || base == reporter.times.end() || base->second <= 0) continue;
        const double oursCpu = reporter.cpuTimes[r.ours], baseCpu = reporter.cpuTimes[r.baseline];
        std::printf("%s: %s / %s = %.2f (processor time %.2f)\n", r.label, r.ours, r.baseline,
                    ours->second / base->second, baseCpu > 0 ? oursCpu / baseCpu : 0.0);
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace benchratio
