// Date-times as documents, records and peers carry them: a text reads or gives
// nothing (never throws), and both written forms read back as the same instant on
// the same clock.

#include "base/DateTimeOffset.h"
#include "fuzz/FuzzTarget.h"

namespace velmaro::fuzz {

std::vector<Seed> Seeds() {
    return {{"round-trip", Bytes("2024-05-02T14:03:07.1234567+03:00")},
            {"utc", Bytes("2024-05-02T14:03:07.5Z")},
            {"local", Bytes("2024-05-02T14:03")},
            {"date", Bytes("0001-01-01")},
            {"last", Bytes("9999-12-31T23:59:59.99999999-14:00")}};
}

void TestOne(Input input) {
    NoThrow([&] {
        const auto time = DateTimeOffset::Parse(Text(input));
        if (!time) return;
        FUZZ_CHECK(DateTimeOffset::Parse(time->ToRoundTrip()) == time);
        FUZZ_CHECK(DateTimeOffset::Parse(time->ToIsoString()) == time);
        const CivilDate date = time->Date();
        FUZZ_CHECK(date.Year >= 1 && date.Year <= 9999 && date.Month >= 1 && date.Month <= 12);
    });
}

}  // namespace velmaro::fuzz
