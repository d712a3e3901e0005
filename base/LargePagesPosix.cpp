/*
 * Shrinks a range to the whole pages inside it and passes those to madvise.
 */
#include "base/LargePages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace velmaro {

void AdviseLargePages(void* address, std::size_t length) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // The start rounds up and the end down: with 4096-byte pages, 5000 to 13000 becomes 8192 to
    // 12288.
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(address) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(address) + length) & ~(page - 1);
    if (end > begin) {
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
}

}  // namespace velmaro
