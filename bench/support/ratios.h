#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

// Runs the registered benchmarks and then prints each requested figure as the
// ratio of a benchmark's time to its baseline's, both from this run (the median
// when the benchmark runs repeatedly).
struct Ratio
{
    std::string label;
    std::string measured;
    std::string baseline;
    std::string addedBaseline; // when set, the baseline is the sum of the two
    double target = 0;         // 0: reported without a target
};

int runWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios);
