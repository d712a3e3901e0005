// The model manifest "models.json", compiled in and also read from a stream.

#include "core/contracts/Contracts.h"
#include "fuzz/CoreDocumentFuzz.h"

namespace velmaro::fuzz {

std::vector<Seed> Seeds() {
    return {{"compiled-in", EmbeddedDocument("Velmaro.Core.Models.models.json")}, {"null", Bytes("null")}};
}

void TestOne(Input input) {
    CheckCoreDocument<ModelManifest>(input);
}

}  // namespace velmaro::fuzz
