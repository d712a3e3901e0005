#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/Digest.h"

namespace velmaro::import {

// Reads a file front to back in pieces for a decoder, hashing and counting every
// byte on the way, so that the file's digest needs no copy of the whole file.
//
// The first hash of a process loads the hash library, which takes several
// milliseconds: that happens on a thread of its own while the decoder starts, and
// the pieces read meanwhile wait in memory until the hash can take them.
class HashingFileReader {
public:
    // Throws IoError when the path is not a readable regular file.
    explicit HashingFileReader(const std::filesystem::path& path);

    // The next bytes into `into`; zero at the end or after a read failure. Never throws.
    size_t Read(std::span<uint8_t> into) noexcept;
    // Reads what the decoder left (bytes after the image's end) so that the digest
    // and size cover the whole file; false after any read failure.
    bool Finish();

    // Throws what starting the hash threw (NotSupportedError without the library).
    std::string Sha256Hex();
    int64_t Size() const { return size_; }

private:
    // Takes the hash once it is ready (or, with `wait`, when it is), feeding it the
    // pieces that waited. False while it is not ready yet.
    bool HashReady(bool wait);

    std::ifstream file_;
    std::future<platform::Digest> starting_;
    std::exception_ptr startError_;
    std::optional<platform::Digest> hash_;
    std::vector<uint8_t> waiting_;
    int64_t size_ = 0;
    bool failed_ = false;
};

}  // namespace velmaro::import
