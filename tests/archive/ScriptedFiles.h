/*
 * Lets a test make a chosen step of the archive's file work fail while the other steps act on the
 * real disk. The overrides hand their name and path to Step, which asks Fail, and then call the
 * base class. Failures can be set at two depths: Fail stops a step before it begins, whereas a
 * counted call in Ops can break one midway.
 */
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/ArchiveFiles.h"
#include "base/Errors.h"
#include "support/FaultyFileOps.h"

namespace velmaro::testing {

// The archive's real file steps; the one that Fail names (by step and path)
// fails. The lower file operations (Ops) count their calls and fail at Ops.FailAt.
class ScriptedFiles : public archive::ArchiveFiles {
public:
    // The base class is constructed before ops_, so its constructor may keep this reference but
    // must not call through it yet.
    ScriptedFiles() : ArchiveFiles(ops_) {}

    std::function<bool(std::string_view step, const std::filesystem::path& path)> Fail;
    FaultyFileOps& Ops() { return ops_; }
    // Makes the n-th lower file operation from now fail.
    void FailOpsCall(int n) { ops_.FailAt = static_cast<int>(ops_.Calls.size()) + n; }

    void CreateFolders(const std::filesystem::path& folder) override {
        Step("CreateFolders", folder), ArchiveFiles::CreateFolders(folder);
    }
    bool CreateFolder(const std::filesystem::path& folder) override {
        return Step("CreateFolder", folder), ArchiveFiles::CreateFolder(folder);
    }
    void MoveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) override {
        // The comma runs Step first, so its throw prevents the move. Fail is given the
        // destination, not the source.
        Step("MoveNoReplace", to), ArchiveFiles::MoveNoReplace(from, to);
    }
    bool Remove(const std::filesystem::path& file) override { return Step("Remove", file), ArchiveFiles::Remove(file); }
    void RemoveTree(const std::filesystem::path& folder) override {
        Step("RemoveTree", folder), ArchiveFiles::RemoveTree(folder);
    }
    void SyncFile(const std::filesystem::path& file) override { Step("SyncFile", file), ArchiveFiles::SyncFile(file); }
    bool Taken(const std::filesystem::path& path) override { return Step("Taken", path), ArchiveFiles::Taken(path); }
    std::vector<std::filesystem::path> List(const std::filesystem::path& folder) override {
        return Step("List", folder), ArchiveFiles::List(folder);
    }

private:
    void Step(std::string_view step, const std::filesystem::path& path) {
        // With no Fail set, the steps go straight through.
        if (Fail && Fail(step, path)) throw IoError("enjekte edilen hata: " + std::string(step));
    }
    FaultyFileOps ops_;
};

}  // namespace velmaro::testing
