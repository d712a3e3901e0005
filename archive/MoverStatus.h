#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "archive/DateTimeOffset.h"
#include "platform/Environment.h"

namespace velmaro::archive {

// The job mover's state as its status line carries it. A new status is
// stamped now and with the id of the process that makes it.
struct MoverStatus {
    bool TargetOnline = false;
    std::optional<std::string> Target;
    std::int32_t QueuedJobs = 0;
    std::int64_t QueuedBytes = 0;
    std::int32_t VerifiedJobs = 0;
    std::int32_t DeletedLocal = 0;
    std::optional<std::string> CurrentJob;
    double BytesPerSec = 0;
    std::optional<std::string> LastError;
    std::optional<DateTimeOffset> LastErrorAt;
    DateTimeOffset Updated = DateTimeOffset::Now();
    std::string Policy;
    std::int64_t BufferBytes = 0;
    std::int32_t Pid = platform::ProcessId();

    bool operator==(const MoverStatus&) const = default;

    // "red" while the archive is offline or a failed pass left work waiting,
    // "green" with nothing waiting, else "yellow".
    static std::string Level(const MoverStatus& status);
};

}  // namespace velmaro::archive
