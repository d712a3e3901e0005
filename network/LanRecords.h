#pragma once

#include <cstdint>
#include <string>

#include "network/Guid.h"

namespace velmaro::network {

// A number handed out by the node.
struct AllocatedNumber {
    std::string Week;
    std::int32_t Seq = 0;
    bool Temporary = false;
    bool operator==(const AllocatedNumber&) const = default;
};

// This PC lost (week, OldSeq) to another PC and now holds (week, NewSeq).
struct RenumberInfo {
    std::string Week;
    std::int32_t OldSeq = 0;
    std::int32_t NewSeq = 0;
    bool Committed = false;
    bool Temporary = false;
    bool operator==(const RenumberInfo&) const = default;
};

struct PeerInfo {
    Guid PcId;
    std::string Address;
    std::int64_t LastSeenMs = 0;
    bool operator==(const PeerInfo&) const = default;
};

// A job that a PC saved, so that the others can index its folder.
struct JobSavedAnnouncement {
    std::string JobNo;
    std::string RelativePath;
    std::string ArchiveId;
    std::int64_t UpdatedAtMs = 0;  // Unix ms, UTC
    Guid SenderPc;                 // taken from the packet header, never sent
    bool operator==(const JobSavedAnnouncement&) const = default;
};

struct LanStats {
    std::uint64_t Sent = 0;
    std::uint64_t Accepted = 0;
    std::uint64_t Own = 0;
    std::uint64_t Malformed = 0;
    std::uint64_t ForeignStudio = 0;
    std::uint64_t BadMac = 0;
    std::uint64_t Replayed = 0;
    std::uint64_t Stale = 0;
    bool operator==(const LanStats&) const = default;
};

// A text from another PC made safe for a log line: control characters (C0,
// DEL and C1) become '?', and invalid UTF-8 becomes U+FFFD.
std::string LogSafe(std::string_view text);

}  // namespace velmaro::network
