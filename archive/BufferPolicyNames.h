#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmaro::archive {

// What the job mover does with a local job folder once its archive copy is verified.
enum class BufferPolicy {
    DeleteAfterVerify = 0,
    Fifo = 1,
    Keep = 2,  // the default
};

// Settings keys and Turkish texts of the buffer policies.
struct BufferPolicyNames {
    static std::string Key(BufferPolicy policy);
    // Exact keys only; anything else, no key included, is Keep.
    static BufferPolicy Parse(std::optional<std::string_view> key);
    static std::string Label(BufferPolicy policy, std::int64_t quotaBytes);
    static std::string Description(BufferPolicy policy);
};

}  // namespace velmaro::archive
