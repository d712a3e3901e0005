#pragma once

#include <cstdint>

namespace velmaro::models {

// How the pool creates its sessions.
struct OrtOptions {
    // Intra-op threads of every session; 0 or less leaves the runtime's default.
    int32_t Threads = 4;
    // Turns the CPU memory arena and the memory pattern off for every model, not
    // only for the heavy ones.
    bool LowMemory = false;

    bool operator==(const OrtOptions&) const = default;
};

}  // namespace velmaro::models
