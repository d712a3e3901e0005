#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

namespace velmaro::platform {

// An open file of the operating system.
using FileHandle = std::int64_t;

// The file operations that crash-safe writing is built from. Every failure is
// raised through ThrowSystemError (platform/SystemError.h): FileNotFoundError,
// AccessDeniedError or IoError, carrying the system's error code. The interface
// is virtual so that tests can fail any single call of a real write sequence.
class FileOps {
public:
    virtual ~FileOps() = default;

    // Creates a file that must not exist yet, for writing only, and holds an
    // exclusive advisory lock on it until it is closed.
    virtual FileHandle CreateNew(const std::filesystem::path& path) = 0;
    // Opens an existing file for sequential reading.
    virtual FileHandle OpenRead(const std::filesystem::path& path) = 0;
    // Writes all bytes (partial writes are continued).
    virtual void Write(FileHandle file, std::span<const std::byte> bytes) = 0;
    // Reads up to bytes.size() bytes; 0 means end of file.
    virtual std::size_t Read(FileHandle file, std::span<std::byte> bytes) = 0;
    // Flushes the file's data and metadata to the disk.
    virtual void Sync(FileHandle file) = 0;
    // Asks the system to forget its cached pages of a synced file, so that the
    // next read comes from the disk. Best effort: never fails.
    virtual void DropCache(FileHandle file) = 0;
    virtual void Close(FileHandle file) = 0;
    // Moves a file over a target in one step and makes the move durable.
    virtual void Replace(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // Deletes a file; false when it did not exist.
    virtual bool Remove(const std::filesystem::path& path) = 0;
    // Deletes a file unless another process or thread holds it open for
    // writing through CreateNew; false when it was skipped or absent.
    virtual bool RemoveIfUnused(const std::filesystem::path& path) = 0;
    // Creates a folder and its missing ancestors.
    virtual void CreateFolders(const std::filesystem::path& path) = 0;
};

// Who may read the files that CreateNew makes: everyone the user's file mask
// allows, or the owner alone (files that hold a secret).
enum class FileAccess { Shared, OwnerOnly };

// The operating system's own file operations.
FileOps& SystemFileOps(FileAccess access = FileAccess::Shared);

// Takes every access of others (group and everyone) away from a file or
// folder of this user; a link is left as it is. True when the access was
// narrowed, false when there was nothing to narrow or it could not be changed.
bool RestrictToOwner(const std::filesystem::path& path);

}  // namespace velmaro::platform
