/*
 * Makes copies of the index database and tidies the folder of day backups. CopyInto fills a target
 * through SQLite's online backup, RemoveLeftovers deletes stale temporary files, and Retain
 * deletes the oldest finished backups beyond Keep. Both cleaners stop quietly on a folder error
 * and pass over a file that cannot be removed, which a later call meets again.
 */
#include "archive/IndexBackup.h"

#include <sqlite3.h>

#include "archive/AtomicFile.h"

#include <algorithm>
#include <memory>
#include <system_error>
#include <vector>

namespace velmaro::archive {

namespace fs = std::filesystem;

void IndexBackup::CopyInto(SqliteConnection& source, const fs::path& target) {
    auto copy = SqliteConnection::Open(target.string());
    // Declared after copy, so when an exception unwinds, the backup is finished before its
    // destination connection goes away, the order SQLite requires.
    std::unique_ptr<sqlite3_backup, decltype(&sqlite3_backup_finish)> backup(
        sqlite3_backup_init(copy.Handle(), "main", source.Handle(), "main"), &sqlite3_backup_finish);
    if (!backup) {
        ThrowOnSqliteError(copy.Handle(), sqlite3_errcode(copy.Handle()));
    }
    int rc = sqlite3_backup_step(backup.get(), -1);
    if (rc != SQLITE_DONE) {
        ThrowOnSqliteError(copy.Handle(), rc);
    }
    // release keeps the deleter from finishing the backup a second time, while the result can
    // still be checked.
    ThrowOnSqliteError(copy.Handle(), sqlite3_backup_finish(backup.release()));
    // The copied pages carry the source's WAL setting along; DELETE mode leaves the copy as a
    // single file without a log beside it.
    copy.Exec("PRAGMA journal_mode=DELETE;");
    copy.Close();
}

bool IndexBackup::IsDayBackupName(const std::string& name) {
    constexpr std::string_view prefix = "velmaro-";
    constexpr std::string_view suffix = ".db";
    // 8 + 8 + 3 makes 19 characters, as in "velmaro-20241205.db". The length test also keeps the
    // iterator range below valid for short names.
    if (name.size() != prefix.size() + 8 + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix)) {
        return false;
    }
    return std::all_of(name.begin() + prefix.size(), name.end() - suffix.size(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

void IndexBackup::RemoveLeftovers(const fs::path& folder, const std::string& today, ArchiveFiles& files) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator(); it.increment(error)) {
        std::string name = it->path().filename().string();
        // The last test spares something only if today carries the prefix itself:
        // "velmaro-20241205" keeps "velmaro-20241205.db.1a2b3c4d.~vl".
        if (!name.starts_with("velmaro-") || !AtomicFile::IsTempName(name) || name.starts_with(today + ".")) continue;
        try {
            files.Remove(it->path());
        } catch (const IoError&) {
            // tried again with the next backup
        }
    }
}

void IndexBackup::Retain(const fs::path& folder, ArchiveFiles& files) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator(); it.increment(error)) {
        std::string name = it->path().filename().string();
        if (IsDayBackupName(name)) names.push_back(name);
    }
    // With year, month and day as fixed-width digits, descending text order is newest first, so
    // the names from index Keep on are the oldest.
    std::sort(names.begin(), names.end(), std::greater<>());
    for (std::size_t i = Keep; i < names.size(); ++i) {
        try {
            files.Remove(folder / names[i]);
        } catch (const IoError&) {
            // left for the next day's retention
        }
    }
}

}  // namespace velmaro::archive
