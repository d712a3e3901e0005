#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmaro {

// Whole-file reads through the standard library, for small files whose absence
// or damage the caller handles itself. Reads whose failures tests must inject go
// through platform::FileOps instead.
struct WholeFile {
    // The file's bytes; nothing when it is missing, is a folder or cannot be read.
    static std::optional<std::string> TryRead(const std::filesystem::path& path);
    // Writes the bytes as the whole file in one piece, replacing any earlier file.
    // A failure to open or write raises the I/O error kind that fits it.
    static void Write(const std::filesystem::path& path, std::string_view bytes);
};

}  // namespace velmaro
