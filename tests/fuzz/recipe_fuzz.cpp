// The processing recipe "tarif.json" of a frame, read back when a job is reopened
// or another PC's archive is browsed. It reads or fails with the system's own
// errors, and what reads is written to a text that reads again and, from the
// second writing on, writes as the same text (CheckWritesBackSettled says why
// not from the first).

#include "core/contracts/Recipe.h"
#include "fuzz/CoreDocumentFuzz.h"
#include "tests/core/contracts/ContractTestSupport.h"

namespace velmaro::fuzz {

std::vector<Seed> Seeds() {
    return {{"full", Bytes(Recipe::ToJson(testing::FullRecipe()))}, {"fresh", Bytes(Recipe::ToJson(Recipe{}))}};
}

void TestOne(Input input) {
    CheckWritesBackSettled(Recipe::FromJson(Text(input)), Recipe::FromJson, Recipe::ToJson);
}

}  // namespace velmaro::fuzz
