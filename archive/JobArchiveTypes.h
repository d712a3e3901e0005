#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/DateTimeOffset.h"
#include "base/Errors.h"

namespace velmaro::archive {

// What the job index is opened with.
struct ArchiveOptions {
    std::string IndexDir;                  // index folder ("<data folder>/dizin")
    std::string BufferDir;                 // local buffer; the job tree is its "Velmaro" sub-folder
    std::string Root;                      // archive root, may be empty
    std::optional<std::string> ArchiveId;  // identity id learned before, if any
    std::string Studio;                    // studio code as typed
    std::optional<std::string> BackupDir;  // nothing: "<index folder>/yedek"

    bool operator==(const ArchiveOptions&) const = default;
};

// One row of the job index.
struct JobRow {
    std::string JobNo;
    std::optional<std::string> ParentJobNo;
    DateTimeOffset Created;
    DateTimeOffset Updated;
    std::string State;
    std::optional<std::string> Customer;
    std::optional<std::string> Phone;
    std::optional<std::string> Package;
    std::string Folder;    // "2024/W18/<job number>"
    std::string Location;  // "yerel" or "arsiv"
    std::optional<std::string> Compliance;

    bool operator==(const JobRow&) const = default;
};

// What opening the index found and did.
struct StartupReport {
    std::string QuickCheck;  // "ok", the check's first message, "?", "hata: ..." or "bozuk: ..."
    std::int32_t TempsCleaned = 0;
    std::vector<JobRow> Pending;
    std::optional<std::string> Backup;
    std::string DbPath;
    std::optional<std::string> ArchiveBase;
    bool ArchiveAvailable = false;
    std::int32_t Rescanned = 0;

    bool operator==(const StartupReport&) const = default;
};

// A search of the archive window.
struct ArchiveQuery {
    std::optional<std::string> Text;     // as typed
    std::optional<CivilDate> From;       // created on or after
    std::optional<CivilDate> To;         // created on or before
    std::optional<std::string> Product;  // part of the package name, id, paper or photo specification
    std::optional<std::string> Filter;   // "bugun", "hafta" or "yarim"
    std::int32_t Limit = 200;

    bool operator==(const ArchiveQuery&) const = default;
};

// The outcome of rebuilding the index from the job folders.
struct RepairReport {
    std::int32_t Folders = 0;
    std::int32_t Imported = 0;
    std::int32_t ShaMissing = 0;
    std::int32_t ShaMismatch = 0;
    std::vector<std::string> Unreadable;  // "<relative folder>: <message>"
    std::optional<std::string> OldDbMovedTo;

    bool operator==(const RepairReport&) const = default;
};

// What became of a job folder that another PC announced.
enum class AnnouncedFolder {
    NotIndexed,   // not (yet) a readable job folder of the archive tree
    Indexed,      // the index now holds it from the archive tree
    HeldLocally,  // it is in the archive tree, but this PC's own copy stays authoritative
};

// The index folder lies where SQLite cannot be trusted (a network share).
class ArchiveLocationException : public Error {
public:
    using Error::Error;
};

}  // namespace velmaro::archive
