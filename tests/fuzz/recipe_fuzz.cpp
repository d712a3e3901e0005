// The processing recipe "tarif.json" of a frame, read back when a job is reopened
// or another PC's archive is browsed. It reads or fails with the system's own
// errors, and what reads is written to a text that reads as the same recipe.

#include "core/contracts/Recipe.h"
#include "fuzz/FuzzTarget.h"
#include "tests/core/contracts/ContractTestSupport.h"

namespace velmaro::fuzz {

std::vector<Seed> Seeds() {
    return {{"full", Bytes(Recipe::ToJson(testing::FullRecipe()))}, {"fresh", Bytes(Recipe::ToJson(Recipe{}))}};
}

void TestOne(Input input) {
    const Recipe recipe = Recipe::FromJson(Text(input));
    NoThrow([&] {
        const std::string written = Recipe::ToJson(recipe);
        FUZZ_CHECK(Recipe::ToJson(Recipe::FromJson(written)) == written);
    });
}

}  // namespace velmaro::fuzz
