#include "platform/MemoryAdvice.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <system_error>

namespace velmaro::platform {

namespace {

struct PageRange {
    uintptr_t Begin = 0;
    uintptr_t End = 0;
};

// The whole pages inside a range.
PageRange InnerPages(void* address, size_t length) {
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    return {(reinterpret_cast<uintptr_t>(address) + page - 1) & ~(page - 1),
            (reinterpret_cast<uintptr_t>(address) + length) & ~(page - 1)};
}

void FaultIn(PageRange range) {
    // An older system without the request leaves the pages to the filler, as before.
    madvise(reinterpret_cast<void*>(range.Begin), range.End - range.Begin, MADV_POPULATE_WRITE);
}

}  // namespace

BackgroundFault::BackgroundFault(void* address, size_t length) {
    const PageRange range = InnerPages(address, length);
    if (range.End <= range.Begin) {
        return;
    }
    try {
        thread_ = std::thread(FaultIn, range);
    } catch (const std::system_error&) {
        // No thread to spare: the filler faults the pages in itself.
    }
}

BackgroundFault::~BackgroundFault() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

}  // namespace velmaro::platform
