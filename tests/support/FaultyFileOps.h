/*
 * Forwards file operations to the system implementation while recording them by name, so that a
 * chosen one can be made to fail. The counted operations pass through one shared counter, the
 * length of the call list, before the real work starts; an injected failure therefore leaves the
 * disk untouched, except in a close. The damage hooks alter bytes on their way to or from the real
 * operations without raising an error.
 */
#pragma once

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "platform/FileOps.h"
#include "platform/SystemError.h"

namespace velmaro::testing {

// The real file operations with one call made to fail on purpose, the way a
// full disk or a failing device would, and optional damage to the bytes that
// pass through.
class FaultyFileOps final : public platform::FileOps {
public:
    // Counts across all operation kinds: with 3, the sequence CreateNew, Write, Sync fails at
    // Sync, and a following Close is number 4 and goes through.
    int FailAt = 0;  // 1-based number of the call that fails; 0 for none
    int Error = EIO;
    std::function<void(std::span<std::byte>)> DamageWritten;
    std::function<void(std::span<std::byte>)> DamageRead;
    std::vector<std::string> Calls;
    std::vector<std::filesystem::path> Created;

    platform::FileHandle CreateNew(const std::filesystem::path& path) override {
        Step("CreateNew");
        // Recorded after the injected failure but before the real call, so a path is listed even
        // if the real creation throws.
        Created.push_back(path);
        return real_.CreateNew(path);
    }
    platform::FileHandle OpenRead(const std::filesystem::path& path) override {
        Step("OpenRead");
        return real_.OpenRead(path);
    }
    void Write(platform::FileHandle file, std::span<const std::byte> bytes) override {
        Step("Write");
        if (DamageWritten) {
            // The caller's bytes are const, so the hook gets a copy to change.
            std::vector<std::byte> copy(bytes.begin(), bytes.end());
            DamageWritten(copy);
            real_.Write(file, copy);
            return;
        }
        real_.Write(file, bytes);
    }
    std::size_t Read(platform::FileHandle file, std::span<std::byte> bytes) override {
        Step("Read");
        std::size_t got = real_.Read(file, bytes);
        // Only the bytes actually read are passed on, not the unused rest of the buffer.
        if (DamageRead && got > 0) {
            DamageRead(bytes.first(got));
        }
        return got;
    }
    void Sync(platform::FileHandle file) override {
        Step("Sync");
        real_.Sync(file);
    }
    // Not counted or logged, so it never shifts the numbering for FailAt.
    void DropCache(platform::FileHandle file) override { real_.DropCache(file); }
    void Close(platform::FileHandle file) override {
        // A failing close still releases the descriptor.
        bool fail = Failing("Close");
        real_.Close(file);
        if (fail) {
            Throw("Close");
        }
    }
    void Replace(const std::filesystem::path& from, const std::filesystem::path& to) override {
        Step("Replace");
        real_.Replace(from, to);
    }
    bool Remove(const std::filesystem::path& path) override {
        Step("Remove");
        return real_.Remove(path);
    }
    bool RemoveIfUnused(const std::filesystem::path& path) override {
        Step("RemoveIfUnused");
        return real_.RemoveIfUnused(path);
    }
    void CreateFolders(const std::filesystem::path& path) override {
        Step("CreateFolders");
        real_.CreateFolders(path);
    }

private:
    bool Failing(const char* name) {
        // Added before the comparison, which makes the first call number 1 and keeps 0 from ever
        // matching.
        Calls.emplace_back(name);
        return static_cast<int>(Calls.size()) == FailAt;
    }
    void Throw(const char* name) { platform::ThrowSystemError(Error, std::string("injected ") + name); }
    void Step(const char* name) {
        if (Failing(name)) {
            Throw(name);
        }
    }

    platform::FileOps& real_ = platform::SystemFileOps();
};

}  // namespace velmaro::testing
