#include "archive/FileBytes.h"

#include <system_error>
#include <vector>

#include "core/contracts/Errors.h"

namespace velmaro::archive {
namespace {

[[noreturn]] void ThrowReadError(const std::filesystem::path& path, const std::system_error& error) {
    std::string message = "dosya okunamadı: " + path.string() + " (" + error.what() + ")";
    if (error.code() == std::errc::permission_denied || error.code() == std::errc::operation_not_permitted) {
        throw AccessDeniedError(message);
    }
    throw IoError(message);
}

}  // namespace

std::string FileBytes::Read(const std::filesystem::path& path, platform::FileOps& ops) {
    auto bytes = ReadIfExists(path, ops);
    if (!bytes) {
        throw FileNotFoundError("dosya bulunamadı: " + path.string());
    }
    return std::move(*bytes);
}

std::optional<std::string> FileBytes::ReadIfExists(const std::filesystem::path& path, platform::FileOps& ops) {
    platform::FileHandle file = -1;
    try {
        file = ops.OpenRead(path);
    } catch (const std::system_error& error) {
        if (error.code() == std::errc::no_such_file_or_directory) {
            return std::nullopt;
        }
        ThrowReadError(path, error);
    }
    std::string bytes;
    try {
        std::vector<std::byte> chunk(64 * 1024);
        while (std::size_t got = ops.Read(file, chunk)) {
            bytes.append(reinterpret_cast<const char*>(chunk.data()), got);
        }
        ops.Close(file);
    } catch (const std::system_error& error) {
        try {
            ops.Close(file);
        } catch (const std::system_error&) {
        }
        ThrowReadError(path, error);
    }
    return bytes;
}

}  // namespace velmaro::archive
