#pragma once

// Measures one of our paths against its reference in the same run: each
// benchmark iteration times both, in alternating order so that neither always
// runs on a warm or a cold machine, and keeps the ratio of the pair. The
// benchmark's own time is ours; the counters show both medians and the ratio's
// median and spread (first and third quartile). After the run,
// PrintRatios() ends the output with one line per path:
//
//   ratio <path> <median of ours / reference>

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/Stopwatch.h"

namespace velmaro::bench {

struct Spread {
    double Median = 0;
    double Low = 0;   // first quartile
    double High = 0;  // third quartile
};

inline Spread SpreadOf(std::vector<double> values) {
    if (values.empty()) {
        return {};
    }
    std::sort(values.begin(), values.end());
    auto at = [&](double q) {
        const double position = q * static_cast<double>(values.size() - 1);
        const auto below = static_cast<size_t>(position);
        const size_t above = std::min(below + 1, values.size() - 1);
        return values[below] + (values[above] - values[below]) * (position - static_cast<double>(below));
    };
    return {at(0.5), at(0.25), at(0.75)};
}

struct PathResult {
    Spread Ratio;
    Spread OursSeconds;
    Spread ReferenceSeconds;
    size_t Samples = 0;
};

inline std::map<std::string, PathResult>& Results() {
    static std::map<std::string, PathResult> results;
    return results;
}

inline double SecondsOf(const std::function<void()>& run) {
    const velmaro::Stopwatch watch;
    run();
    return watch.ElapsedMs() / 1000;
}

// The processor time the clock counts (a thread's or the whole process's) spent on `run`.
inline double CpuSecondsOf(clockid_t clock, const std::function<void()>& run) {
    auto now = [clock] {
        timespec time{};
        clock_gettime(clock, &time);
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
    };
    const double start = now();
    run();
    return now() - start;
}

// The processor time this thread spent on `run`, in the kernel on its behalf
// (page faults) included: unlike the wall clock, it leaves out the time other
// processes had the core, which on a busy shared machine grows with the length
// of the run and so bends figures compared across sizes.
inline double ThreadCpuSecondsOf(const std::function<void()>& run) {
    return CpuSecondsOf(CLOCK_THREAD_CPUTIME_ID, run);
}

// The processor time of the whole process (every thread of it) spent on `run`:
// the measure that compares a side using several threads with one using fewer.
inline double ProcessCpuSecondsOf(const std::function<void()>& run) {
    return CpuSecondsOf(CLOCK_PROCESS_CPUTIME_ID, run);
}

// One side's run by both clocks.
struct Clocks {
    double WallSeconds = 0;
    double CpuSeconds = 0;
};

// Both clocks of `run` in this process: the wall clock and the processor time of
// all the process's threads.
inline Clocks ClocksOf(const std::function<void()>& run) {
    Clocks clocks;
    clocks.WallSeconds = SecondsOf([&] { clocks.CpuSeconds = ProcessCpuSecondsOf(run); });
    return clocks;
}

// Register with ->UseManualTime() and a fixed ->Iterations(n): n is the number of
// pairs. Each side measures itself and returns seconds, for references whose time
// is only known from their own report (a tool's timer).
inline void SideBySideMeasured(benchmark::State& state, const std::string& path, const std::function<double()>& ours,
                               const std::function<double()>& reference) {
    std::vector<double> oursSeconds, referenceSeconds, ratios;
    bool oursFirst = true;
    for (auto _ : state) {
        double mine = 0, theirs = 0;
        if (oursFirst) {
            mine = ours();
            theirs = reference();
        } else {
            theirs = reference();
            mine = ours();
        }
        oursFirst = !oursFirst;
        state.SetIterationTime(mine);
        oursSeconds.push_back(mine);
        referenceSeconds.push_back(theirs);
        ratios.push_back(theirs > 0 ? mine / theirs : 0);
    }
    PathResult result{SpreadOf(ratios), SpreadOf(oursSeconds), SpreadOf(referenceSeconds), ratios.size()};
    state.counters["ours_ms"] = result.OursSeconds.Median * 1e3;
    state.counters["ref_ms"] = result.ReferenceSeconds.Median * 1e3;
    state.counters["ratio"] = result.Ratio.Median;
    state.counters["ratio_q1"] = result.Ratio.Low;
    state.counters["ratio_q3"] = result.Ratio.High;
    Results()[path] = result;
}

// As above, timing each side's run by the wall clock.
inline void SideBySide(benchmark::State& state, const std::string& path, const std::function<void()>& ours,
                       const std::function<void()>& reference) {
    SideBySideMeasured(
        state, path, [&] { return SecondsOf(ours); }, [&] { return SecondsOf(reference); });
}

// As SideBySideMeasured by the wall clock, each side also reporting its processor
// time: a second path "<path>-cpu" compares the two sides' processor time over the
// same pairs, so that a side whose helper threads the clock hides is seen.
inline void SideBySideWithCpu(benchmark::State& state, const std::string& path, const std::function<Clocks()>& ours,
                              const std::function<Clocks()>& reference) {
    std::vector<double> oursCpu, referenceCpu;
    SideBySideMeasured(
        state, path,
        [&] {
            const Clocks clocks = ours();
            oursCpu.push_back(clocks.CpuSeconds);
            return clocks.WallSeconds;
        },
        [&] {
            const Clocks clocks = reference();
            referenceCpu.push_back(clocks.CpuSeconds);
            return clocks.WallSeconds;
        });
    std::vector<double> ratios;
    for (size_t i = 0; i < oursCpu.size(); ++i) {
        ratios.push_back(referenceCpu[i] > 0 ? oursCpu[i] / referenceCpu[i] : 0);
    }
    PathResult result{SpreadOf(ratios), SpreadOf(oursCpu), SpreadOf(referenceCpu), ratios.size()};
    state.counters["cpu_ratio"] = result.Ratio.Median;
    Results()[path + "-cpu"] = result;
}

inline void PrintRatios() {
    for (const auto& [path, result] : Results()) {
        std::printf("spread %s: ours %.3f ms (%.3f..%.3f), reference %.3f ms (%.3f..%.3f), ratio q1..q3 "
                    "%.3f..%.3f, %zu pairs\n",
                    path.c_str(), result.OursSeconds.Median * 1e3, result.OursSeconds.Low * 1e3,
                    result.OursSeconds.High * 1e3, result.ReferenceSeconds.Median * 1e3,
                    result.ReferenceSeconds.Low * 1e3, result.ReferenceSeconds.High * 1e3, result.Ratio.Low,
                    result.Ratio.High, result.Samples);
    }
    for (const auto& [path, result] : Results()) {
        std::printf("ratio %s %.3f\n", path.c_str(), result.Ratio.Median);
    }
    std::fflush(stdout);
}

// Runs the benchmarks the command line selects; false when it holds an argument
// that is not the benchmark library's.
inline bool RunBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return false;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return true;
}

inline int RunAndPrintRatios(int argc, char** argv) {
    if (!RunBenchmarks(argc, argv)) {
        return 1;
    }
    PrintRatios();
    return 0;
}

}  // namespace velmaro::bench
