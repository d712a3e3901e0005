/*
 * Seeds the generator with eight bytes from the system, copied into the 64-bit seed as they lie in
 * memory.
 */
#include "network/LanRandom.h"

#include <array>
#include <cstring>

#include "platform/Random.h"

namespace velmaro::network {

std::shared_ptr<LanRandom> LanRandom::FromSystem() {
    std::array<std::uint8_t, 8> bytes{};
    platform::FillRandom(bytes);
    std::uint64_t seed = 0;
    std::memcpy(&seed, bytes.data(), bytes.size());
    return std::make_shared<LanRandom>(seed);
}

}  // namespace velmaro::network
