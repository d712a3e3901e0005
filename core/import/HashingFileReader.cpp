#include "core/import/HashingFileReader.h"

#include <array>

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
        hash_.Update(into.first(count));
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

}  // namespace velmaro::import
