// Retouch of a master made from a 24-megapixel portrait (2160 x 2610, iris distance
// about 240 pixels) with the processing defaults and three spots, with the
// pipeline's four row workers.

#include <benchmark/benchmark.h>

#include "core/imaging/Par.h"
#include "core/retouch/Retoucher.h"
#include "support/MasterPortrait.h"

namespace {

using namespace velmaro;

void BM_RetouchFace(benchmark::State& state) {
    imaging::Par::SetThreads(4);
    const auto& master = bench::MasterPortrait::Get();
    RetouchParams params;
    params.Spots = std::vector<SpotHeal>{{1000, 1100, 8}, {1150, 1150, 12}, {1076, 800, 6}};
    for (auto _ : state) {
        state.PauseTiming();
        imaging::Rgb image = master.Image;
        state.ResumeTiming();
        retouch::Retoucher::Apply(image, master.Mesh, params);
        benchmark::DoNotOptimize(image.R.data());
    }
}
BENCHMARK(BM_RetouchFace)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RetouchLook(benchmark::State& state) {
    imaging::Par::SetThreads(4);
    const auto& master = bench::MasterPortrait::Get();
    const imaging::Plane alpha(master.Image.R.size(), 1.0f);
    for (auto _ : state) {
        state.PauseTiming();
        imaging::Rgb image = master.Image;
        state.ResumeTiming();
        retouch::Retoucher::ApplyLook(image, alpha, master.Mesh, RetouchParams{});
        benchmark::DoNotOptimize(image.R.data());
    }
}
BENCHMARK(BM_RetouchLook)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
