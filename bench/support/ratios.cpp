/*
 * Times each benchmark while it runs, then prints a table of time ratios once all benchmarks are
 * done. RatioReporter keeps the normal console output and also records one time per benchmark name
 * in nanoseconds. runWithRatios looks up each Ratio's benchmarks by name in that map and divides
 * the two times.
 */
#include "ratios.h"

#include <cstdio>

namespace {

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> times; // ns per iteration, by benchmark name

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            // A plain run counts only when it is not repeated; with repetitions only the median
            // aggregate is kept, so each name gets one time.
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            // The key is the function name plus "/args" when there are arguments, e.g. "fn/1000";
            // milliseconds and microseconds are scaled to nanoseconds, so 2 ms is stored as 2e6.
            if ((single || median) && !run.error_occurred)
                times[run.run_name.function_name +
                      (run.run_name.args.empty() ? std::string() : "/" + run.run_name.args)] =
                    run.GetAdjustedRealTime() * (run.time_unit == benchmark::kMillisecond   ? 1e6
                                                 : run.time_unit == benchmark::kMicrosecond ? 1e3
                                                                                            : 1.0);
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int runWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-60s %10s\n", "figure", "ratio");
    const auto timeOf = [&reporter](const std::string& name) {
        const auto it = reporter.times.find(name);
        // A benchmark that is missing, failed or filtered out reads as 0, and the loop below skips
        // it.
        return it == reporter.times.end() ? 0.0 : it->second;
    };
    for (const auto& r : ratios) {
        const double measured = timeOf(r.measured);
        double baseline = timeOf(r.baseline);
        if (!r.addedBaseline.empty()) {
            const double added = timeOf(r.addedBaseline);
            // A missing added benchmark makes the baseline 0, so the figure is skipped rather than
            // compared against only half its baseline.
            baseline = added > 0 ? baseline + added : 0;
        }
        if (measured <= 0 || baseline <= 0)
            continue;
        const double ratio = measured / baseline;
        if (r.target > 0)
            std::printf("%-60s %9.2fx  (target <= %.1fx: %s)\n", r.label.c_str(), ratio, r.target,
                        ratio <= r.target ? "met" : "NOT met");
        else
            std::printf("%-60s %9.2fx\n", r.label.c_str(), ratio);
    }
    benchmark::Shutdown();
    return 0;
}
