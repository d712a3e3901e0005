// Person grouping of a card: n frames of n / 10 persons, 128-value embeddings
// scattered around each person's direction, shots 20 s apart. Every merge step
// recomputes all cluster links from the distance matrix, so the cost grows with
// the cube of n.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "core/analyze/FaceGrouper.h"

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

}  // namespace

BENCHMARK_MAIN();
