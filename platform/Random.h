#pragma once

#include <cstdint>
#include <span>

namespace velmaro::platform {

// Fills the buffer from the operating system's cryptographic random source.
void FillRandom(std::span<std::uint8_t> bytes);

}  // namespace velmaro::platform
