#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/DateTimeOffset.h"
#include "platform/Environment.h"

namespace velmaro::archive {

// The job mover's state as its status line carries it. A new status is
// stamped now and with the id of the process that makes it.
struct MoverStatus {
    bool TargetOnline = false;
    std::optional<std::string> Target = std::nullopt;
    std::int32_t QueuedJobs = 0;
    std::int64_t QueuedBytes = 0;
    std::int32_t VerifiedJobs = 0;
    std::int32_t DeletedLocal = 0;
    std::optional<std::string> CurrentJob = std::nullopt;
    double BytesPerSec = 0;
    std::optional<std::string> LastError = std::nullopt;
    std::optional<DateTimeOffset> LastErrorAt = std::nullopt;
    DateTimeOffset Updated = DateTimeOffset::Now();
    std::string Policy;
    std::int64_t BufferBytes = 0;
    std::int32_t Pid = platform::ProcessId();

    bool operator==(const MoverStatus&) const = default;

    // "red" while the archive is offline or a failed pass left work waiting,
    // "green" with nothing waiting, else "yellow".
    static std::string Level(const MoverStatus& status);
    // Reads one status line; nothing when it is not a valid line. The level
    // in the line is not read: it always follows from the members.
    static std::optional<MoverStatus> Parse(std::string_view line);
    // The status line: compact JSON in a fixed member order, absent members
    // for the empty optional ones, pure ASCII, no line end.
    static std::string ToJsonLine(const MoverStatus& status);
};

}  // namespace velmaro::archive
