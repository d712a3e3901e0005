/*
 * Reads small files whole through the given FileOps; Read is ReadIfExists with a missing file
 * turned back into an exception.
 */
#include "archive/FileBytes.h"

#include <vector>

#include "archive/FileErrors.h"

namespace velmaro::archive {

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
    } catch (const FileNotFoundError&) {
        // This handler stands before the IoError one because FileNotFoundError is an IoError and
        // would be caught there.
        return std::nullopt;
    } catch (const IoError& error) {
        ThrowFileError(error, "dosya okunamadı: " + path.string());
    }
    std::string bytes;
    try {
        std::vector<std::byte> chunk(64 * 1024);
        // A read may fill the chunk only in part, so just the bytes it got are appended; zero ends
        // the loop.
        while (std::size_t got = ops.Read(file, chunk)) {
            bytes.append(reinterpret_cast<const char*>(chunk.data()), got);
        }
        ops.Close(file);
    } catch (const IoError& error) {
        // A failure of this close is swallowed so that the first error stays the one reported.
        try {
            ops.Close(file);
        } catch (const IoError&) {
        }
        ThrowFileError(error, "dosya okunamadı: " + path.string());
    }
    return bytes;
}

}  // namespace velmaro::archive
