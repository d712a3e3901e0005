// Reading processing recipes through the core JSON context: an ordinary one, and
// damaged ones whose maps hold many keys (reading must stay linear in the keys).

#include <benchmark/benchmark.h>

#include <string>

#include "core/contracts/Contracts.h"
#include "core/contracts/Recipe.h"

namespace {

using velmaro::Recipe;

std::string RecipeWithTimings(int keys) {
    std::string document = R"({"timings_ms": {)";
    for (int i = 0; i < keys; ++i) {
        if (i > 0) document += ",";
        document += "\"stage_" + std::to_string(i) + "\": 1.5";
    }
    return document + "}}";
}

void BM_ReadFreshRecipe(benchmark::State& state) {
    const std::string document = Recipe::ToJson(Recipe{});
    for (auto _ : state)
        benchmark::DoNotOptimize(Recipe::FromJson(document));
}
BENCHMARK(BM_ReadFreshRecipe);

void BM_ReadRecipeWithManyTimingKeys(benchmark::State& state) {
    const std::string document = RecipeWithTimings(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(Recipe::FromJson(document));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadRecipeWithManyTimingKeys)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity();

}  // namespace

BENCHMARK_MAIN();
