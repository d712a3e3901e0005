#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace velmaro {

// Whole-file reads through the standard library, for small files whose absence
// or damage the caller handles itself. Reads whose failures tests must inject go
// through platform::FileOps instead.
struct WholeFile {
    // The file's bytes; nothing when it is missing, is a folder or cannot be read.
    static std::optional<std::string> TryRead(const std::filesystem::path& path);
};

}  // namespace velmaro
