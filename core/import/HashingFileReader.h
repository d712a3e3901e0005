#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace velmaro::imports {

// Reads a file front to back in pieces for a decoder, hashing and counting every
// byte on the way, so that the file's digest needs no copy of the whole file.
//
// The hash runs on a thread of its own, so that the decoder does not wait for it:
// each piece handed to the decoder is also queued for the hash, which takes the
// exact bytes the decoder saw. The first hash of a process also loads the hash
// library (several milliseconds), which the decoder does not wait for either.
// The queue is bounded: when the hash falls behind by `QueueLimit` bytes, reading
// waits for it.
class HashingFileReader {
public:
    static constexpr size_t QueueLimit = size_t{2} << 20;

    // Throws IoError when the path is not a readable regular file.
    explicit HashingFileReader(const std::filesystem::path& path);
    ~HashingFileReader();
    HashingFileReader(const HashingFileReader&) = delete;
    HashingFileReader& operator=(const HashingFileReader&) = delete;

    // The next bytes into `into`; zero at the end or after a read failure. Never throws.
    size_t Read(std::span<uint8_t> into) noexcept;
    // Reads what the decoder left (bytes after the image's end) so that the digest
    // and size cover the whole file; false after any read failure.
    bool Finish();

    // The digest of every byte read, once the hash has taken them all. Throws what
    // the hash threw (NotSupportedError without the library).
    std::string Sha256Hex();
    int64_t Size() const { return size_; }

private:
    void HashQueuedPieces();
    void Queue(std::span<const uint8_t> piece);
    void DropQueued();  // with the mutex held
    // Stops taking pieces and waits for the hash thread.
    void EndHashing();

    std::ifstream file_;
    int64_t size_ = 0;
    bool failed_ = false;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<uint8_t>> queued_;  // read, not hashed yet
    // Hashed pieces' buffers, kept for the next pieces: freed, their memory could
    // go back to the system and be faulted in afresh for every piece.
    std::vector<std::vector<uint8_t>> spare_;
    size_t queuedBytes_ = 0;
    bool ended_ = false;  // no further pieces come
    std::optional<std::string> hex_;
    std::exception_ptr hashError_;  // once set, pieces are no longer queued
    std::thread hasher_;
};

}  // namespace velmaro::imports
