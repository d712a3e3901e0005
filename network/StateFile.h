#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "network/JobNumberRow.h"

namespace velmaro::network {

// The node's state file: one compact JSON array of row objects with the members
// "Week", "Seq", "Epoch", "State", "Owner", "StampMs", "LeaseMs", "Temporary"
// and "OldSeq", in this order.
struct StateFile {
    struct ReadResult {
        std::vector<JobNumberRow> Rows;
        // Elements left out because they have no state, their week is not four
        // digits or their sequence lies outside 0..46655.
        std::size_t Rejected = 0;
    };

    static std::string Write(const std::vector<JobNumberRow>& rows);
    // InvalidDataError for text that is not such an array. Unknown members are
    // skipped; missing ones take their defaults; "State" may also be its number.
    static ReadResult Read(std::string_view text);
};

}  // namespace velmaro::network
