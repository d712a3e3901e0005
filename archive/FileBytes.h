#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "archive/FileErrors.h"
#include "platform/FileOps.h"

namespace velmaro::archive {

// Whole-file reads for the archive's small files.
struct FileBytes {
    // FileNotFoundError when the file is missing, AccessDeniedError when it
    // may not be read, IoError for other failures.
    static std::string Read(const std::filesystem::path& path, platform::FileOps& ops = platform::SystemFileOps());
    // Nothing when the file is missing; other failures are raised.
    static std::optional<std::string> ReadIfExists(const std::filesystem::path& path,
                                                   platform::FileOps& ops = platform::SystemFileOps());
};

}  // namespace velmaro::archive
