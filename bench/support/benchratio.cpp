/*
 * Records each benchmark's processor time per iteration as its runs are reported, then prints
 * ratios of pairs of those times once every benchmark has run. runWithRatios drives it; timeOf
 * returns 0 for a name never recorded, and a ratio with such a side is skipped.
 */
#include "benchratio.h"

#include <cstdio>

void RatioReporter::ReportRuns(const std::vector<Run>& runs)
{
    for (const Run& run : runs) {
        // Aggregate rows such as mean or median are skipped; a later run of the same name
        // overwrites the earlier one.
        if (run.run_type == Run::RT_Iteration && run.iterations > 0)
            m_times[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
}

double RatioReporter::timeOf(const std::string& name) const
{
    const auto it = m_times.find(name);
    return it == m_times.end() ? 0 : it->second;
}

int runWithRatios(int argc, char** argv, const QList<BenchRatio>& ratios)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    for (const BenchRatio& r : ratios) {
        const double a = reporter.timeOf(r.numerator);
        const double b = reporter.timeOf(r.denominator);
        if (a <= 0 || b <= 0)
            continue;
        if (r.target > 0)
            std::printf("ratio %-48s %8.2f  (target <= %.2f: %s)\n", r.label.c_str(), a / b, r.target,
                        a / b <= r.target ? "met" : "NOT met");
        else
            std::printf("ratio %-48s %8.2f\n", r.label.c_str(), a / b);
    }
    benchmark::Shutdown();
    return 0;
}
