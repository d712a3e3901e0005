#include "base/WholeFile.h"

#include "base/Errors.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

namespace velmaro {
namespace {

// Names the cause in the system's words, as the archive's file errors do (a full
// disk, a read-only file system, a refused folder); the window puts them into Turkish.
[[noreturn]] void ThrowWriteFailed(const std::filesystem::path& path, int error) {
    const std::error_code code(error, std::generic_category());
    ThrowIoError("dosya yazılamadı: " + path.string() + " (" + code.message() + ")", code);
}

}  // namespace

std::optional<std::string> WholeFile::TryRead(const std::filesystem::path& path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

void WholeFile::Write(const std::filesystem::path& path, std::string_view bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        ThrowWriteFailed(path, errno);
    }
    const size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), file);
    const int writeError = written == bytes.size() ? 0 : (errno != 0 ? errno : EIO);
    const bool closed = std::fclose(file) == 0;
    if (writeError != 0 || !closed) {
        ThrowWriteFailed(path, writeError != 0 ? writeError : (errno != 0 ? errno : EIO));
    }
}

}  // namespace velmaro
