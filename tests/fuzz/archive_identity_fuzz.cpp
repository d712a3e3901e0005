// The archive's identity file ".velmaro-arsiv": it reads or gives nothing (never
// throws), and what reads is written to bytes that read as the same identity.

#include "archive/ArchiveIdentity.h"
#include "fuzz/FuzzTarget.h"

namespace velmaro::fuzz {

using archive::ArchiveIdentityFormat;

std::vector<Seed> Seeds() {
    const archive::ArchiveIdentity identity{"0f8fad5b-d9cb-469f-a165-70867728950e", "K7M",
                                            DateTimeOffset::FromParts({2024, 5, 2}, 14, 3, 7, 0, 180), "STUDYO-PC1"};
    return {{"identity", Bytes(ArchiveIdentityFormat::ToJsonBytes(identity))},
            {"no-id", Bytes(ArchiveIdentityFormat::ToJsonBytes({}))}};
}

void TestOne(Input input) {
    CheckReadsBack(Text(input), &ArchiveIdentityFormat::Parse, &ArchiveIdentityFormat::ToJsonBytes);
}

}  // namespace velmaro::fuzz
