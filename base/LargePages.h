#pragma once

#include <cstddef>

namespace velmaro {

// Asks the system to back a large, not yet touched range with large pages, so
// that filling it costs a few faults instead of one per small page. Only advice:
// nothing changes when the system declines. Fresh memory is costly to touch
// page by page (tens of microseconds per small page on a virtual machine), so
// every buffer of many megabytes that is filled at once is worth the advice.
void AdviseLargePages(void* address, std::size_t length);

// Buffers from this size on are worth the advice.
constexpr std::size_t LargePageWorthyBytes = std::size_t{4} << 20;

}  // namespace velmaro
