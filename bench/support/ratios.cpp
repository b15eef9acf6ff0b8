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
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
            if ((single || mean) && !run.error_occurred)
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
    for (const auto& r : ratios) {
        const auto m = reporter.times.find(r.measured);
        const auto b = reporter.times.find(r.baseline);
        if (m == reporter.times.end() || b == reporter.times.end() || b->second <= 0)
            continue;
        std::printf("%-60s %9.2fx\n", r.label.c_str(), m->second / b->second);
    }
    benchmark::Shutdown();
    return 0;
}
