#pragma once

#include <filesystem>
#include <string>

#include "archive/ArchiveFiles.h"
#include "archive/Sqlite.h"

namespace velmaro::archive {

// The file side of the daily index backup.
class IndexBackup {
public:
    static constexpr int Keep = 7;

    // Copies the open database into a new file with SQLite's online backup. The
    // copy is switched out of WAL, so it opens on its own, also read-only.
    static void CopyInto(SqliteConnection& source, const std::filesystem::path& target);
    // Whether a file name is one day's backup: "velmaro-" + 8 digits + ".db".
    static bool IsDayBackupName(const std::string& name);
    // Deletes all but the newest `Keep` day backups of the folder; a file that
    // cannot be deleted is left.
    // Deletes the temporary files of earlier days' backups that a crash left;
    // those of `today` may still be written by another instance.
    static void RemoveLeftovers(const std::filesystem::path& folder, const std::string& today,
                                ArchiveFiles& files = SystemArchiveFiles());
    static void Retain(const std::filesystem::path& folder, ArchiveFiles& files = SystemArchiveFiles());
};

}  // namespace velmaro::archive
