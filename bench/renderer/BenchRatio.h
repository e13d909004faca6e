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
                fromMedian[name] = true;
            } else if (run.run_type == Run::RT_Iteration && !fromMedian[name]) {
                times[name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;

private:
    std::map<std::string, bool> fromMedian;
};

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
        std::printf("%s: %s / %s = %.2f\n", r.label, r.ours, r.baseline, ours->second / base->second);
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace benchratio
