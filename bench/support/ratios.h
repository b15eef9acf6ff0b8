#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

// Runs the registered benchmarks and then prints each requested figure as the
// ratio of a benchmark's mean time to its baseline's, both from this run.
struct Ratio
{
    std::string label;
    std::string measured;
    std::string baseline;
};

int runWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios);
