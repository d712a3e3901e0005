// The shot-score configuration "scoring.json", compiled in and also read from a stream.

#include "core/contracts/Contracts.h"
#include "fuzz/CoreDocumentFuzz.h"

namespace velmaro::fuzz {

std::vector<Seed> Seeds() {
    return {{"compiled-in", EmbeddedDocument("Velmaro.Core.Analyze.scoring.json")}, {"null", Bytes("null")}};
}

void TestOne(Input input) {
    CheckCoreDocument<ScoreConfig>(input);
}

}  // namespace velmaro::fuzz
