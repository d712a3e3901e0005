/*
 * Passes file operations through to the system implementation, but throws ENOSPC from the one
 * whose name was given to the constructor. Most calls ask Maybe before they delegate, so a chosen
 * failure leaves the file system untouched; Close asks afterwards. DropCache and RemoveIfUnused
 * never ask, so naming them has no effect.
 */
#pragma once

#include "platform/FileOps.h"

#include <cerrno>
#include <string>
#include <system_error>

namespace velmaro::testing {

// The system's file operations, except that the one named fails with "disk full".
class FailingFileOps final : public platform::FileOps {
public:
    explicit FailingFileOps(std::string failing) : failing_(std::move(failing)) {}

    platform::FileHandle CreateNew(const std::filesystem::path& path) override {
        Maybe("CreateNew");
        return system_.CreateNew(path);
    }
    platform::FileHandle OpenRead(const std::filesystem::path& path) override {
        Maybe("OpenRead");
        return system_.OpenRead(path);
    }
    void Write(platform::FileHandle file, std::span<const std::byte> bytes) override {
        Maybe("Write");
        system_.Write(file, bytes);
    }
    std::size_t Read(platform::FileHandle file, std::span<std::byte> bytes) override {
        Maybe("Read");
        return system_.Read(file, bytes);
    }
    void Sync(platform::FileHandle file) override {
        Maybe("Sync");
        system_.Sync(file);
    }
    void DropCache(platform::FileHandle file) override { system_.DropCache(file); }
    void Close(platform::FileHandle file) override {
        system_.Close(file);
        Maybe("Close");  // a delayed write error: the handle is gone all the same
    }
    void Replace(const std::filesystem::path& from, const std::filesystem::path& to) override {
        Maybe("Replace");
        system_.Replace(from, to);
    }
    bool Remove(const std::filesystem::path& path) override {
        Maybe("Remove");
        return system_.Remove(path);
    }
    bool RemoveIfUnused(const std::filesystem::path& path) override { return system_.RemoveIfUnused(path); }
    void CreateFolders(const std::filesystem::path& path) override {
        Maybe("CreateFolders");
        system_.CreateFolders(path);
    }

private:
    // Compares with the exact method name, so an unknown or misspelt name makes nothing fail. The
    // failure is not used up: each later call of the named method throws too.
    void Maybe(const char* call) const {
        if (failing_ == call) {
            throw std::system_error(ENOSPC, std::generic_category(), call);
        }
    }

    std::string failing_;
    // Held by reference and not owned, so the system implementation must outlive this object.
    platform::FileOps& system_ = platform::SystemFileOps();
};

}  // namespace velmaro::testing
