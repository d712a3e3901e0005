#include "platform/Random.h"

#include <cerrno>
#include <system_error>

#include <sys/random.h>

namespace velmaro::platform {

void FillRandom(std::span<std::uint8_t> bytes) {
    while (!bytes.empty()) {
        ssize_t got = ::getrandom(bytes.data(), bytes.size(), 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        bytes = bytes.subspan(static_cast<std::size_t>(got));
    }
}

}  // namespace velmaro::platform
