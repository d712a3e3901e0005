#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace velmaro::platform {

// Bytes that the current user may still write on the file system holding the
// path; nothing when the file system cannot be asked.
std::optional<std::int64_t> AvailableBytes(const std::filesystem::path& path);

}  // namespace velmaro::platform
