/*
 * Fills a buffer from getrandom, in a loop because one call may deliver fewer bytes than asked
 * for. An interrupted call is repeated; another error is thrown.
 */
#include "platform/Random.h"

#include <cerrno>

#include <sys/random.h>

#include "platform/SystemError.h"

namespace velmaro::platform {

void FillRandom(std::span<std::uint8_t> bytes) {
    while (!bytes.empty()) {
        ssize_t got = ::getrandom(bytes.data(), bytes.size(), 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowSystemError(errno, "getrandom");
        }
        bytes = bytes.subspan(static_cast<std::size_t>(got));
    }
}

}  // namespace velmaro::platform
