#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace velmaro::updates {

// A download's temporary file: created new (never an existing one), readable and
// writable by the owner only, and forced to the disk before it is renamed.
class PartFile {
public:
    // Throws IoError when the file exists already or cannot be created.
    explicit PartFile(const std::filesystem::path& path);
    ~PartFile();
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    void Write(std::span<const std::uint8_t> bytes);
    // Flushes to the disk and closes; throws IoError.
    void SyncAndClose();

private:
    std::filesystem::path path_;
    int fd_ = -1;
};

}  // namespace velmaro::updates
