#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace velmaro::import {

// Lower-case hexadecimal SHA-256 digests (64 characters).
class Sha256Digest {
public:
    static std::string OfBytes(std::span<const uint8_t> bytes);
    // Streams the file in 4096-byte reads; a missing or unreadable file is an I/O error.
    static std::string OfFile(const std::filesystem::path& path);
};

}  // namespace velmaro::import
