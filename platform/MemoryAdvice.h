#pragma once

#include <cstddef>

namespace velmaro::platform {

// Asks the system to back a large, not yet touched range with large pages, so
// that filling it costs a few faults instead of one per small page. Only advice:
// nothing changes when the system declines.
void AdviseLargePages(void* address, size_t length);

}  // namespace velmaro::platform
