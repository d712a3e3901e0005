// Person grouping of a card: n frames of n / 10 persons, 128-value embeddings
// scattered around each person's direction, shots 20 s apart. The grouper against
// a full scan that recomputes every cluster pair's link at each merge (cubic in
// n), on the same card with the same options; both must give the same groups.
// Ends with "ratio grouping-<n> <median>" lines (grouper / full scan).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "bench/support/SideBySide.h"
#include "core/analyze/FaceGrouper.h"
#include "tests/analyze/FullScanGrouping.h"

namespace {

using namespace velmaro;
using namespace velmaro::analyze;

std::vector<GroupFrame> Card(size_t n) {
    std::mt19937 random(20261217);
    std::normal_distribution<float> normal;
    const size_t persons = std::max<size_t>(1, n / 10);
    std::vector<std::vector<float>> centres(persons, std::vector<float>(128));
    for (auto& c : centres) {
        for (float& v : c)
            v = normal(random);
    }
    std::vector<GroupFrame> frames(n);
    DateTimeOffset start = DateTimeOffset::FromParts({2026, 5, 2}, 9, 0, 0, 0, 180);
    for (size_t i = 0; i < n; ++i) {
        std::vector<float> v = centres[i % persons];
        double norm = 0;
        for (float& x : v) {
            x += 0.5f * normal(random);
            norm += static_cast<double>(x) * x;
        }
        for (float& x : v)
            x = static_cast<float>(x / std::sqrt(norm));
        frames[i].Name = "IMG_" + std::to_string(1000 + i) + ".JPG";
        frames[i].Taken = start;
        frames[i].Taken->Ticks += static_cast<int64_t>(i) * 20 * DateTimeOffset::TicksPerSecond;
        frames[i].Embedding = std::make_shared<FaceEmbedding>(std::move(v));
    }
    return frames;
}

void BM_Group(benchmark::State& state) {
    const std::vector<GroupFrame> frames = Card(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        GroupingResult result = FaceGrouper::Group(frames);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_Group)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GroupVsFullScan(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    const std::vector<GroupFrame> frames = Card(n);
    GroupingResult ours, reference;
    bench::SideBySide(
        state, "grouping-" + std::to_string(n), [&] { ours = FaceGrouper::Group(frames); },
        [&] { reference = testing::GroupByFullScan(frames); });
    if (ours != reference) {
        std::fprintf(stderr, "grouping-%zu: the groups differ from the full scan\n", n);
        std::exit(1);
    }
    state.counters["groups"] = static_cast<double>(ours.Groups.size());
}
// The full scan of 4,000 frames takes minutes: one pair there.
BENCHMARK(BM_GroupVsFullScan)->Arg(250)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupVsFullScan)->Arg(1000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupVsFullScan)->Arg(4000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return velmaro::bench::RunAndPrintRatios(argc, argv);
}
