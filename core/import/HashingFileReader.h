#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "platform/Digest.h"

namespace velmaro::import {

// Reads a file front to back in pieces for a decoder, hashing and counting every
// byte on the way, so that the file's digest needs no copy of the whole file.
class HashingFileReader {
public:
    // Throws IoError when the path is not a readable regular file.
    explicit HashingFileReader(const std::filesystem::path& path);

    // The next bytes into `into`; zero at the end or after a read failure. Never throws.
    size_t Read(std::span<uint8_t> into) noexcept;
    // Reads what the decoder left (bytes after the image's end) so that the digest
    // and size cover the whole file; false after any read failure.
    bool Finish();

    std::string Sha256Hex() { return hash_.FinalHex(); }
    int64_t Size() const { return size_; }

private:
    std::ifstream file_;
    platform::Digest hash_ = platform::Digest::Sha256();
    int64_t size_ = 0;
    bool failed_ = false;
};

}  // namespace velmaro::import
