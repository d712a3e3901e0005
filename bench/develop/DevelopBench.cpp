// Automatic development of a master made from a 24-megapixel portrait (2160 x 2610),
// with the pipeline's four row workers.

#include <benchmark/benchmark.h>

#include "core/develop/Developer.h"
#include "core/imaging/Par.h"
#include "support/MasterPortrait.h"

namespace {

using namespace velmaro;

void BM_DevelopEstimate(benchmark::State& state) {
    imaging::Par::SetThreads(4);
    // Fetched before the timed loop, so whatever Get costs stays out of the figure.
    const auto& master = bench::MasterPortrait::Get();
    for (auto _ : state)
        benchmark::DoNotOptimize(develop::Developer::Estimate(master.Image, master.Mesh));
}
// Wall time is what counts here: the main thread's processor time would miss work done on other
// row workers.
BENCHMARK(BM_DevelopEstimate)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DevelopApply(benchmark::State& state) {
    imaging::Par::SetThreads(4);
    const auto& master = bench::MasterPortrait::Get();
    // Estimated once, untimed, so the loop measures Apply alone with the same parameters each
    // round.
    const DevelopParams params = develop::Developer::Estimate(master.Image, master.Mesh);
    for (auto _ : state) {
        // Apply works in place, so every round needs a fresh copy of the master; the pause keeps
        // that copying out of the time.
        state.PauseTiming();
        imaging::Rgb image = master.Image;
        state.ResumeTiming();
        develop::Developer::Apply(image, params);
        benchmark::DoNotOptimize(image.R.data());
    }
}
BENCHMARK(BM_DevelopApply)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
