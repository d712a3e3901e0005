/*
 * Feeds a file to a decoder while a second thread computes its SHA-256. Read copies each piece
 * into a bounded queue that HashQueuedPieces drains, both under one mutex and one condition
 * variable. For a digest of the whole file, call Finish before Sha256Hex, because the latter ends
 * the queue.
 */
#include "core/import/HashingFileReader.h"

#include <array>
#include <utility>

#include "base/Errors.h"
#include "platform/Digest.h"

namespace velmaro::imports {

HashingFileReader::HashingFileReader(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        throw IoError("dosya okunamadı: " + path.string());
    }
    file_.open(path, std::ios::binary);
    if (!file_) {
        throw IoError("dosya okunamadı: " + path.string());
    }
    // Started last, so a constructor that throws above leaves no running thread behind.
    hasher_ = std::thread([this] { HashQueuedPieces(); });
}

HashingFileReader::~HashingFileReader() {
    {
        const std::lock_guard lock(mutex_);
        DropQueued();  // nobody asks for the digest any more
    }
    EndHashing();
}

void HashingFileReader::HashQueuedPieces() {
    try {
        platform::Digest hash = platform::Digest::Sha256();
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return ended_ || !queued_.empty(); });
            // Empty after the wait means ended: pieces still queued when the end is announced are
            // hashed first.
            if (queued_.empty()) {
                break;
            }
            std::vector<uint8_t> piece = std::move(queued_.front());
            queued_.pop_front();
            // Hashing runs unlocked so that Read can queue meanwhile; the piece still counts in
            // queuedBytes_ until it is done.
            lock.unlock();
            hash.Update(piece);
            lock.lock();
            queuedBytes_ -= piece.size();
            spare_.push_back(std::move(piece));
            changed_.notify_all();
        }
        lock.unlock();
        std::string hex = hash.FinalHex();
        lock.lock();
        hex_ = std::move(hex);
    } catch (...) {
        // Unwinding has already released the lock taken in the try block, so locking again cannot
        // deadlock.
        const std::lock_guard lock(mutex_);
        hashError_ = std::current_exception();
        DropQueued();
        changed_.notify_all();
    }
}

void HashingFileReader::DropQueued() {
    queued_.clear();
    queuedBytes_ = 0;
}

void HashingFileReader::Queue(std::span<const uint8_t> piece) {
    std::unique_lock lock(mutex_);
    // The limit is tested before adding, so the queue can exceed it by one piece. A hash error
    // also ends the wait, as nobody would drain the queue any more.
    changed_.wait(lock, [this] { return hashError_ || ended_ || queuedBytes_ < QueueLimit; });
    if (hashError_ || ended_) {
        return;  // an error is kept for Sha256Hex; reading and decoding go on as usual
    }
    std::vector<uint8_t> copy;
    if (!spare_.empty()) {
        copy = std::move(spare_.back());
        spare_.pop_back();
    }
    copy.assign(piece.begin(), piece.end());
    queuedBytes_ += copy.size();
    queued_.push_back(std::move(copy));
    changed_.notify_all();
}

size_t HashingFileReader::Read(std::span<uint8_t> into) noexcept {
    if (failed_ || into.empty()) {
        return 0;
    }
    try {
        file_.read(reinterpret_cast<char*>(into.data()), static_cast<std::streamsize>(into.size()));
        const auto count = static_cast<size_t>(file_.gcount());
        // A short last read sets the fail bit but not the bad bit, so its bytes are still
        // delivered.
        if (file_.bad()) {
            failed_ = true;
            return 0;
        }
        if (count > 0) {
            Queue(into.first(count));
        }
        size_ += static_cast<int64_t>(count);
        return count;
    } catch (...) {
        failed_ = true;
        return 0;
    }
}

bool HashingFileReader::Finish() {
    std::array<uint8_t, 65536> rest{};
    while (Read(rest) > 0) {
    }
    return !failed_;
}

void HashingFileReader::EndHashing() {
    {
        const std::lock_guard lock(mutex_);
        ended_ = true;
    }
    changed_.notify_all();
    // Makes a second call harmless, as when the destructor follows Sha256Hex.
    if (hasher_.joinable()) {
        hasher_.join();
    }
}

std::string HashingFileReader::Sha256Hex() {
    EndHashing();
    // No lock is needed: the join has made the thread's last writes visible.
    if (hashError_) {
        std::rethrow_exception(hashError_);
    }
    return *hex_;
}

}  // namespace velmaro::imports
