/*
 * Moves whole files between disk and memory as raw bytes, finds temporary files left under a
 * folder, and makes repeatable test content.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace velmaro::testing {

inline std::string ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty string, the same as an empty file, so check
    // existence separately where that matters.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Every leftover of an interrupted atomic write below a folder.
inline std::vector<std::filesystem::path> TempLeftovers(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        // The size test leaves out a file whose whole name is the suffix.
        if (name.size() > 4 && name.ends_with(".~vl")) {
            found.push_back(entry.path());
        }
    }
    return found;
}

// Deterministic bytes that differ from position to position and per seed.
inline std::string PatternBytes(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    unsigned state = seed * 2654435761u + 1;
    for (char& b : bytes) {
        state = state * 1103515245u + 12345u;
        // The top byte is taken because the low bits of this kind of generator repeat after short
        // periods.
        b = static_cast<char>(state >> 24);
    }
    return bytes;
}

}  // namespace velmaro::testing
