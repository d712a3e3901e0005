#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "network/Guid.h"

namespace velmaro::network {

// The state of one number slot as the PCs agree on it (not the archive's job
// states).
enum class JobState : std::uint8_t {
    Ayrildi = 1,     // reserved by its owner
    Kaydedildi = 2,  // committed: the job was saved
    Bosaldi = 3,     // released, free for reuse
    Askida = 4,      // never produced here; refused on the wire
};

// Version order weight of a state: committed over reserved over released.
int Rank(JobState state);
// "Ayrildi", "Kaydedildi", "Bosaldi", "Askida"; nothing for other values.
std::optional<std::string_view> StateName(JobState state);
std::optional<JobState> StateFromName(std::string_view name);

// One version of one number slot (week, sequence).
struct JobNumberRow {
    static constexpr std::int32_t MaxSeq = 46655;

    std::string Week;
    std::int32_t Seq = 0;
    std::int32_t Epoch = 0;
    JobState State = JobState::Ayrildi;
    Guid Owner;
    std::int64_t StampMs = 0;
    std::int64_t LeaseMs = 0;
    bool Temporary = false;
    // On a row that replaced a lost number of this PC, the lost sequence.
    // Local only: never sent.
    std::int32_t OldSeq = -1;
    // Local only, on a slot this PC lost to another PC while the lost number
    // is not replaced yet: the state its replacement is to end in (reserved,
    // committed or released). Stored, so that a restart resumes the
    // renumbering; never sent.
    std::optional<JobState> OwedRenumber;

    bool operator==(const JobNumberRow&) const = default;
};

// The total order over versions of one slot; the greater version wins on every
// PC. Higher epoch, then higher state rank, then the earlier stamp, then the
// smaller owner id. Lease and the temporary flag do not take part.
int Compare(const JobNumberRow& a, const JobNumberRow& b);

}  // namespace velmaro::network
