// Timing for the benchmark drivers: the median of several runs of a step, in milliseconds.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace mivuno::bench {

inline double millisecondsOf(const std::function<void()>& step) {
    auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Runs prepare (not timed) and step runs times; the median of the step's times.
inline double medianMs(int runs, const std::function<void()>& prepare, const std::function<void()>& step) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        if (prepare) prepare();
        times.push_back(millisecondsOf(step));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

inline void report(const char* what, double ms, const char* goal = nullptr) {
    if (goal) {
        std::printf("  %-70s %9.1f ms   (goal %s)\n", what, ms, goal);
    } else {
        std::printf("  %-70s %9.1f ms\n", what, ms);
    }
}

}  // namespace mivuno::bench
