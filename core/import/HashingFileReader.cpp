#include "core/import/HashingFileReader.h"

#include <array>
#include <chrono>

#include "base/Errors.h"

namespace velmaro::import {

HashingFileReader::HashingFileReader(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        throw IoError("dosya okunamadı: " + path.string());
    }
    file_.open(path, std::ios::binary);
    if (!file_) {
        throw IoError("dosya okunamadı: " + path.string());
    }
    starting_ = std::async(std::launch::async, [] { return platform::Digest::Sha256(); });
}

bool HashingFileReader::HashReady(bool wait) {
    if (hash_) {
        return true;
    }
    if (startError_) {
        if (wait) std::rethrow_exception(startError_);
        return false;
    }
    if (!wait && starting_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        return false;
    }
    try {
        hash_.emplace(starting_.get());
    } catch (...) {
        startError_ = std::current_exception();
        if (wait) throw;
        return false;
    }
    hash_->Update(waiting_);
    waiting_ = {};
    return true;
}

size_t HashingFileReader::Read(std::span<uint8_t> into) noexcept {
    if (failed_ || into.empty()) {
        return 0;
    }
    try {
        file_.read(reinterpret_cast<char*>(into.data()), static_cast<std::streamsize>(into.size()));
        const auto count = static_cast<size_t>(file_.gcount());
        if (file_.bad()) {
            failed_ = true;
            return 0;
        }
        const std::span<const uint8_t> piece = into.first(count);
        // A hash that failed to start keeps its error for Sha256Hex; reading and
        // decoding go on as usual.
        if (HashReady(false)) {
            hash_->Update(piece);
        } else {
            waiting_.insert(waiting_.end(), piece.begin(), piece.end());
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

std::string HashingFileReader::Sha256Hex() {
    HashReady(true);
    return hash_->FinalHex();
}

}  // namespace velmaro::import
