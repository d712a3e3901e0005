// The delivery log "gonderim.json" of a job: it reads or gives nothing (never
// throws), and what reads is written to bytes that read as the same entries.

#include "archive/DeliveryLogFormat.h"
#include "fuzz/FuzzTarget.h"

namespace velmaro::fuzz {

using archive::DeliveryLogFormat;

std::vector<Seed> Seeds() {
    const DateTimeOffset at = DateTimeOffset::FromParts({2024, 5, 2}, 14, 3, 7, 5000000, 180);
    archive::DeliveryEntry print{.Ts = at, .Kind = "baski", .Detail = "2 sayfa"};
    archive::DeliveryEntry mail{.Ts = at,
                                .Kind = "eposta",
                                .Detail = "JPEG",
                                .Status = "gonderildi",
                                .Quality = "yuksek",
                                .RecipientMasked = "a***@ornek.com",
                                .ConsentAt = at,
                                .ExpiresAt = at,
                                .DeliveryId = "d-1"};
    return {{"two", Bytes(DeliveryLogFormat::ToJsonBytes({print, mail}))},
            {"empty", Bytes(DeliveryLogFormat::ToJsonBytes({}))}};
}

void TestOne(Input input) {
    CheckReadsBack(Text(input), &DeliveryLogFormat::Parse, &DeliveryLogFormat::ToJsonBytes);
}

}  // namespace velmaro::fuzz
