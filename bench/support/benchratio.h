#pragma once

#include <QList>
#include <QString>

#include <map>
#include <string>
#include <utility>

#include <benchmark/benchmark.h>

// Runs the registered benchmarks and then prints each named ratio of two of
// them (processor time per iteration, measured in the same run; steadier
// than wall time on a shared machine).
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    double timeOf(const std::string& name) const;

private:
    std::map<std::string, double> m_times; // nanoseconds per iteration
};

struct BenchRatio
{
    std::string label;
    std::string numerator;
    std::string denominator;
    double target = 0; // 0: shown for information
};

// The main() body of a benchmark program that reports ratios.
int runWithRatios(int argc, char** argv, const QList<BenchRatio>& ratios);
