#pragma once

#include <cstdint>

namespace velmaro::platform {

// Logical processors this process may run on.
int32_t LogicalProcessorCount();

// Physical memory available to this process: the machine's total, or the
// control group's limit when that is lower.
int64_t AvailableMemoryBytes();

}  // namespace velmaro::platform
