#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/FileOps.h"

namespace velmaro::archive {

// Every file-system step of the job archive: job folders, the index's own
// housekeeping (quarantine, rebuild, the "rebuild needed" mark) and the daily
// backup. Virtual, and built on file operations that can be swapped, so that
// tests can fail or interrupt any single step. Failures are raised as the
// system's error kinds (IoError and its kinds), never as std::system_error.
class ArchiveFiles {
public:
    explicit ArchiveFiles(platform::FileOps& ops = platform::SystemFileOps()) : ops_(ops) {}
    virtual ~ArchiveFiles() = default;
    ArchiveFiles(const ArchiveFiles&) = delete;
    ArchiveFiles& operator=(const ArchiveFiles&) = delete;

    // What atomic writes (records, side files, backup copies) are made of.
    platform::FileOps& Ops() const { return ops_; }

    virtual void CreateFolders(const std::filesystem::path& folder);
    // Creates one folder whose parent exists; false when the name is taken.
    virtual bool CreateFolder(const std::filesystem::path& folder);
    // Moves a file or folder without ever replacing one at the target.
    virtual void MoveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);
    // Writes a small text file durably (through a temporary file).
    virtual void WriteText(const std::filesystem::path& file, std::string_view text);
    // Deletes a file; false when it was not there.
    virtual bool Remove(const std::filesystem::path& file);
    // Deletes a folder with everything in it; symbolic links inside are
    // removed, never followed. Nothing happens when it is not there.
    virtual void RemoveTree(const std::filesystem::path& folder);
    // Deletes a folder only when it is empty; false when it stayed.
    virtual bool RemoveEmptyFolder(const std::filesystem::path& folder);
    // Flushes a written file to the disk.
    virtual void SyncFile(const std::filesystem::path& file);
    // Whether anything is there; an entry that cannot be looked at counts as there.
    virtual bool Exists(const std::filesystem::path& path);
    // Whether a name is in use (a dangling link uses it too). Unlike Exists, an
    // entry that cannot be looked at is raised, so that a search for a free name
    // never takes a folder it cannot look into for one whose names are all taken.
    virtual bool Taken(const std::filesystem::path& path);
    // The entries of a folder, sorted by name.
    virtual std::vector<std::filesystem::path> List(const std::filesystem::path& folder);

private:
    platform::FileOps& ops_;
};

// The real file system.
ArchiveFiles& SystemArchiveFiles();

}  // namespace velmaro::archive
