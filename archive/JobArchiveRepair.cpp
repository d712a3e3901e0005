// JobArchive: rebuilding the index from the job folders, the rescan of the
// archive tree, indexing one announced folder, and the daily backup.
#include <algorithm>
#include <set>
#include <system_error>

#include "archive/AtomicFile.h"
#include "archive/IndexBackup.h"
#include "archive/JobArchive.h"
#include "archive/JobIndexSchema.h"
#include "archive/JobRowStore.h"
#include "archive/JobState.h"
#include "archive/JobTree.h"
#include "archive/LocalDates.h"
#include "platform/Environment.h"
#include "platform/RandomId.h"

namespace velmaro::archive {

namespace fs = std::filesystem;

namespace {

// A job folder's record, checked before it may enter the index: the folder must
// sit where a job folder belongs and the record's number must be able to name one.
struct FolderRecord {
    JobTarif Tarif;
    std::string Hash;
    JobTarif::Integrity Integrity = JobTarif::Integrity::Ok;
    std::string Rel;
};

// The record must also name that folder: by its number, or by a former number
// when the job was renumbered in the archive tree, whose folder keeps its name.
// A record copied into another job's folder must not take over that job's row.
FolderRecord ReadFolder(const fs::path& base, const fs::path& folder) {
    std::string rel = JobTree::RelativeText(base, folder);
    if (!JobTree::ParseRelFolder(rel)) {
        throw InvalidDataError("iş klasörü adı geçersiz");
    }
    if (!JobTree::IsInside(base, folder)) {
        throw InvalidDataError("iş klasörü ağacın dışında: " + folder.string());
    }
    auto loaded = JobTarif::Load(folder);
    const JobTarif& tarif = loaded.Record;
    if (!JobNumber::IsFolderName(tarif.JobNo)) {
        throw InvalidDataError("iş numarası klasör adı olamaz: " + tarif.JobNo);
    }
    std::string name = folder.filename().string();
    if (tarif.JobNo != name &&
        std::find(tarif.OldJobNos.begin(), tarif.OldJobNos.end(), name) == tarif.OldJobNos.end()) {
        throw InvalidDataError("kayıt başka bir işin: " + tarif.JobNo);
    }
    return FolderRecord{std::move(loaded.Record), std::move(loaded.Hash), loaded.Check, std::move(rel)};
}

void WriteRebuiltNumberState(SqliteConnection& db, const JobTarif& tarif) {
    if (tarif.ParentJobNo) return;
    auto number = JobNumber::ParseExact(tarif.JobNo);
    if (!number) return;
    JobRowStore::SetNumberState(db, number->Week, number->Seq,
                                JobState::IsDone(tarif.State) ? "KAYDEDILDI" : "AYRILDI");
}

// Imports every job folder of one tree into the open rebuild transaction.
class TreeImport {
public:
    TreeImport(SqliteConnection& db, RepairReport& report) : db_(db), report_(report) {}

    void Run(const fs::path& base, std::string_view location, bool skipSeen) {
        JobTree::JobFolders(base, [&](const fs::path& folder) {
            std::string name = folder.filename().string();
            if (skipSeen && seen_.contains(name)) return;  // the local copy won
            seen_.insert(name);
            ++report_.Folders;
            try {
                Import(ReadFolder(base, folder), location);
            } catch (const SqliteError&) {
                throw;
            } catch (const std::exception& error) {
                report_.Unreadable.push_back(folder.lexically_relative(base).string() + ": " + error.what());
            }
        });
    }

private:
    void Import(const FolderRecord& record, std::string_view location) {
        if (record.Integrity == JobTarif::Integrity::ShaMissing) ++report_.ShaMissing;
        if (record.Integrity == JobTarif::Integrity::ShaMismatch) ++report_.ShaMismatch;
        JobRowStore::Upsert(db_, record.Tarif, record.Rel, location, record.Hash);
        for (const auto& event : record.Tarif.History) {
            JobRowStore::InsertEvent(db_, record.Tarif.JobNo, event.Ts, event.State, event.Detail);
        }
        WriteRebuiltNumberState(db_, record.Tarif);
        ++report_.Imported;
    }

    SqliteConnection& db_;
    RepairReport& report_;
    std::set<std::string> seen_;
};

}  // namespace

std::optional<std::string> JobArchive::ReadCardBoundaryLocked() {
    try {
        auto value = db_.Scalar("SELECT v FROM meta WHERE k='boundary:kart'");
        if (value && value->Text()) return *value->Text();
    } catch (const SqliteError&) {
    }
    return std::nullopt;
}

RepairReport JobArchive::Repair() {
    bool archive = ArchiveReachable();
    auto archiveBase = ArchiveBase();
    std::lock_guard lock(lock_);
    RepairReport report;
    auto boundary = ReadCardBoundaryLocked();
    // The mark outlives a crash anywhere below and is removed only after the
    // rebuilt index has committed, so an interrupted rebuild is finished at the
    // next open instead of leaving a healthy-looking, incomplete index.
    files_.WriteText(MarkPath(), kUnfinishedRepair);
    {
        std::lock_guard state(state_);
        openError_ = std::string(kUnfinishedRepair);
    }
    db_.Close();
    fs::path folder = TimestampedFolder("eski-");
    if (!MoveDatabaseFiles(folder).empty()) report.OldDbMovedTo = folder.string();
    db_ = JobIndexSchema::OpenConnection(dbPath_.string());
    SqliteTransaction transaction(db_);
    TreeImport import(db_, report);
    import.Run(bufferBase_, "yerel", false);
    if (archive && archiveBase) import.Run(*archiveBase, "arsiv", true);
    if (boundary) {
        db_.Exec("INSERT OR REPLACE INTO meta(k, v) VALUES('boundary:kart', $v)", {{"$v", *boundary}});
    }
    transaction.Commit();
    files_.Remove(MarkPath());
    std::lock_guard state(state_);
    openError_.reset();
    report_.QuickCheck = "ok";
    return report;
}

std::int32_t JobArchive::Rescan(std::stop_token stop) {
    auto base = ArchiveBase();
    if (!base || !ArchiveAvailable()) return 0;
    std::set<std::string> known;
    {
        std::lock_guard lock(lock_);
        auto statement = db_.Prepare("SELECT job_no FROM jobs");
        while (statement.Step())
            known.insert(statement.Text(0));
    }
    std::int32_t added = 0;
    JobTree::JobFolders(*base, [&](const fs::path& folder) {
        if (stop.stop_requested()) return;
        try {
            auto record = ReadFolder(*base, folder);
            if (known.contains(record.Tarif.JobNo)) return;
            Index(record.Tarif, record.Rel, "arsiv", record.Hash, "arşiv taramasıyla dizine eklendi");
            known.insert(record.Tarif.JobNo);
            ++added;
        } catch (const SqliteError&) {
            throw;
        } catch (const std::exception&) {
            // an unreadable folder is left for the repair to report
        }
    });
    return added;
}

AnnouncedFolder JobArchive::TryIndexFolder(const std::string& rel) {
    // The text comes from another PC: only a well-formed job folder inside the
    // archive tree whose record names that folder is taken (ReadFolder).
    auto relPath = JobTree::ParseRelFolder(rel);
    if (!relPath || !ArchiveReachable()) return AnnouncedFolder::NotIndexed;
    auto base = ArchiveBase();
    if (!base) return AnnouncedFolder::NotIndexed;
    fs::path folder = *base / *relPath;
    std::error_code ignored;
    if (!fs::is_regular_file(folder / JobTarif::FileName, ignored)) return AnnouncedFolder::NotIndexed;
    try {
        auto record = ReadFolder(*base, folder);
        const auto& tarif = record.Tarif;
        auto existing = Get(tarif.JobNo);
        if (existing && existing->Location == "yerel") return AnnouncedFolder::HeldLocally;
        std::optional<std::string> detail;
        if (!existing) detail = "iç ağ duyurusuyla dizine eklendi";
        Index(tarif, record.Rel, "arsiv", record.Hash, detail);
        return AnnouncedFolder::Indexed;
    } catch (const SqliteError&) {
        throw;
    } catch (const std::exception&) {
        return AnnouncedFolder::NotIndexed;
    }
}

std::optional<fs::path> JobArchive::DailyBackup(std::optional<CivilDate> day) {
    CivilDate date = day.value_or(LocalDates::Today());
    files_.CreateFolders(backupDir_);
    fs::path file = backupDir_ / ("velmaro-" + LocalDates::Compact(date) + ".db");
    if (files_.Exists(file)) return std::nullopt;
    // A temporary name of its own: another instance may be backing up the same
    // day at this moment, and a crashed backup's leftover must not be reused.
    fs::path temp =
        file.string() + "." + platform::RandomId::GuidDigits().substr(0, 8) + std::string(AtomicFile::TempSuffix);
    IndexBackup::RemoveLeftovers(backupDir_, file.filename().string(), files_);
    try {
        {
            std::lock_guard lock(lock_);
            IndexBackup::CopyInto(db_, temp);
        }
        files_.SyncFile(temp);
        AtomicFile::Replace(temp, file, files_.Ops());
    } catch (...) {
        try {
            files_.Remove(temp);
        } catch (const IoError&) {
            // the copy's own failure is the one to report
        }
        throw;
    }
    IndexBackup::Retain(backupDir_, files_);
    std::string computer = platform::ComputerName();
    if (auto base = ArchiveBase(); base && ArchiveAvailable() && !computer.empty()) {
        try {
            AtomicFile::CopyVerified(file, *base / "_dizin-yedek" / computer / "velmaro-son.db", files_.Ops());
        } catch (const IoError&) {
            // the archive's copy is a convenience; the local backup stands
        }
    }
    return file;
}

}  // namespace velmaro::archive
