#pragma once

#include <cstdint>
#include <memory>
#include <random>

namespace velmaro::network {

// The node's uniform random source for nonces, jitter and back-off. A fixed seed
// makes a run repeatable.
class LanRandom {
public:
    explicit LanRandom(std::uint64_t seed) : engine_(seed) {}
    // Seeded from the operating system's random source.
    static std::shared_ptr<LanRandom> FromSystem();

    // Uniform in [0, 1).
    double NextDouble() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }
    // Uniform in [low, high].
    std::int64_t NextInt(std::int64_t low, std::int64_t high) {
        const auto span = static_cast<std::uint64_t>(high - low) + 1;
        return low + static_cast<std::int64_t>(engine_() % span);
    }
    std::uint64_t NextNonNegative63() { return engine_() >> 1; }

private:
    std::mt19937_64 engine_;
};

}  // namespace velmaro::network
