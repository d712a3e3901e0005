/*
 * Gives the network tests repeatable inputs: the fixed key feeds the codec, parsed literals become
 * PC ids, and short arguments become packet bytes or job rows.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "network/Guid.h"
#include "network/JobNumberRow.h"
#include "network/LanCodec.h"

namespace velmaro::network::test {

// The project's fixed test key: the bytes 0, 1, ..., 31.
inline std::vector<std::uint8_t> TestKey() {
    std::vector<std::uint8_t> key(32);
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(i);
    return key;
}

inline Guid Id(const char* text) {
    // The parse result is dereferenced at once, so the text has to be a well-formed id.
    return *Guid::Parse(text);
}

// PC ids in ascending order.
inline Guid PcA() {
    return Id("00112233-4455-6677-8899-aabbccddeeff");
}
inline Guid PcB() {
    return Id("10000000-0000-0000-0000-000000000002");
}
inline Guid PcC() {
    return Id("20000000-0000-0000-0000-000000000003");
}

inline LanCodec TestCodec(const char* studio = "k7m") {
    return LanCodec(Wire::DeriveKey(TestKey(), studio), studio);
}

// Two digits make one byte: "0aff" gives 10 and 255. A last odd digit is dropped, and std::stoi
// throws on a pair such as "zz".
inline std::vector<std::uint8_t> FromHex(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

inline JobNumberRow Row(const std::string& week, std::int32_t seq, std::int32_t epoch, JobState state, Guid owner,
                        std::int64_t stamp, bool temporary = false) {
    JobNumberRow row;
    row.Week = week;
    row.Seq = seq;
    row.Epoch = epoch;
    row.State = state;
    row.Owner = owner;
    row.StampMs = stamp;
    // Only an Ayrildi row gets a lease, 900,000 ms (15 minutes) past its stamp: stamp 1,000 gives
    // 901,000.
    row.LeaseMs = state == JobState::Ayrildi ? stamp + 900'000 : 0;
    row.Temporary = temporary;
    return row;
}

}  // namespace velmaro::network::test
