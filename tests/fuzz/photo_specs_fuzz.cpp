// The photo specifications "specs.json", compiled in and also read from a stream.

#include "core/specs/SpecContracts.h"
#include "core/specs/SpecDb.h"
#include "fuzz/CoreDocumentFuzz.h"

namespace velmaro::fuzz {

std::vector<Seed> Seeds() {
    return {{"compiled-in", EmbeddedDocument("Velmaro.Core.Specs.specs.json", SpecDb::FindEmbedded)},
            {"null", Bytes("null")}};
}

void TestOne(Input input) {
    CheckCoreDocument<SpecFile>(input);
}

}  // namespace velmaro::fuzz
