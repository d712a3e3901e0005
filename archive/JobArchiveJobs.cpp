// JobArchive: the archive tree, job folders and the changes of job rows.
#include <algorithm>
#include <system_error>

#include "archive/AtomicFile.h"
#include "archive/JobArchive.h"
#include "archive/JobRowStore.h"
#include "archive/JobState.h"
#include "archive/JobTree.h"
#include "archive/MoverMarker.h"

namespace velmaro::archive {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLocal = "yerel";
constexpr std::string_view kArchive = "arsiv";

std::string FolderNotFound(const std::string& rel) {
    return "iş klasörü bulunamadı: " + rel;
}

std::string NumberInUse(const std::string& jobNo) {
    return "iş no zaten kullanılıyor: " + jobNo;
}

// The folders that creating this one would make, deepest first.
std::vector<fs::path> MissingFolders(ArchiveFiles& files, const fs::path& folder) {
    std::vector<fs::path> missing;
    for (fs::path p = folder; p.has_relative_path() && !files.Exists(p); p = p.parent_path())
        missing.push_back(p);
    return missing;
}

}  // namespace

// Undoes a job folder that could not be completed: the job folder with the
// files written into it, and the year and week folders made for it only while
// they are still empty.
void JobArchive::RemoveMadeFolders(const fs::path& jobFolder, const std::vector<fs::path>& made) {
    try {
        for (const auto& folder : made) {
            if (folder == jobFolder) {
                files_.RemoveTree(folder);
            } else {
                files_.RemoveEmptyFolder(folder);
            }
        }
    } catch (const IoError&) {
        // the original failure is the one to report
    }
}

namespace {}  // namespace

bool JobArchive::ResolveRoot() {
    // Once this archive has seen its identity, the id is known even before the
    // settings store it: an unplugged disk then never gets a new, empty archive
    // created at its mount point.
    std::optional<std::string> id = options_.ArchiveId;
    if (!id) {
        std::lock_guard state(state_);
        id = learnedId_;
    }
    std::optional<fs::path> base;
    if (!options_.Root.empty()) {
        base = ArchiveRoot::Resolve(options_.Root, id);
        // Nor is a missing path on an unplugged disk's slot made before the archive
        // is known: it would become a local folder that passes as the archive root.
        if (!base && !id && !ArchiveRoot::MissingOnUnpluggedDisk(options_.Root)) {
            try {
                ArchiveRoot::Init(options_.Root, studio_);
                base = fs::path(options_.Root) / ArchiveRoot::BaseName;
            } catch (const IoError&) {
            } catch (const std::system_error&) {  // file-system and access errors
            }
        }
    }
    std::optional<ArchiveIdentity> identity;
    if (base) identity = ArchiveRoot::ReadIdentity(*base);
    {
        std::lock_guard state(state_);
        archiveBase_ = base;
        identity_ = identity;
        if (identity && identity->Id) learnedId_ = identity->Id;
    }
    return ArchiveAvailable();
}

bool JobArchive::ArchiveAvailable() const {
    auto base = ArchiveBase();
    std::error_code ignored;
    return base && fs::is_directory(*base, ignored);
}

std::optional<fs::path> JobArchive::ArchiveBase() const {
    std::lock_guard state(state_);
    return archiveBase_;
}

std::optional<ArchiveIdentity> JobArchive::Identity() const {
    std::lock_guard state(state_);
    return identity_;
}

bool JobArchive::ArchiveReachable() {
    return ArchiveAvailable() || ResolveRoot();
}

std::string JobArchive::RelFolder(const JobTarif& tarif) {
    if (!JobNumber::IsFolderName(tarif.JobNo)) {
        throw InvalidDataError("iş numarası klasör adı olamaz: " + tarif.JobNo);
    }
    // The week as written in the number; a family sub-number of ten persons or
    // more has always been placed by its creation date instead.
    bool numberWeek = JobNumber::Compact(tarif.JobNo).size() <= 10;
    std::string week = numberWeek ? tarif.JobNo.substr(4, 4) : JobNumber::WeekOf(tarif.Created);
    return "20" + week.substr(0, 2) + "/W" + week.substr(2, 2) + "/" + tarif.JobNo;
}

std::optional<fs::path> JobArchive::LocalFolderOf(const JobRow& row) const {
    auto rel = JobTree::ParseRelFolder(row.Folder);
    if (!rel) return std::nullopt;
    return bufferBase_ / *rel;
}

std::optional<fs::path> JobArchive::ArchiveFolderOf(const JobRow& row) {
    auto rel = JobTree::ParseRelFolder(row.Folder);
    if (!rel || !ArchiveReachable()) return std::nullopt;
    auto base = ArchiveBase();
    if (!base) return std::nullopt;
    return *base / *rel;
}

// A folder that holds another job's record is not this job's folder, whatever
// the row says: a tampered or stale row must never make that job the target.
std::optional<fs::path> JobArchive::FolderPath(const JobRow& row) {
    auto local = LocalFolderOf(row);
    if (local && files_.Exists(*local / JobTarif::FileName) && IsFolderOf(*local, row.JobNo)) return local;
    auto archived = ArchiveFolderOf(row);
    if (archived && files_.Exists(*archived / JobTarif::FileName) && IsFolderOf(*archived, row.JobNo)) return archived;
    return std::nullopt;
}

std::string JobArchive::Placement(const JobRow& row) {
    auto local = LocalFolderOf(row);
    if (!local || !files_.Exists(*local)) {
        // Only claim the archive copy when it can be seen.
        if (!ArchiveAvailable()) return "arşivde (erişilemez)";
        auto archived = ArchiveFolderOf(row);
        return archived && files_.Exists(*archived / JobTarif::FileName) ? "arşivde ✓" : "bulunamadı";
    }
    auto marker = Mover::ReadMarker(*local);
    if (marker && marker->TarifSha == AtomicFile::Sha256FileOrNull(*local / JobTarif::FileName)) {
        return "yerelde + arşivde ✓";
    }
    return "yerelde";
}

std::string JobArchive::LocationOf(const fs::path& folder) const {
    return JobTree::IsInside(bufferBase_, folder) ? std::string(kLocal) : std::string(kArchive);
}

// ---- job changes ---------------------------------------------------------

JobArchive::CreatedJob JobArchive::CreateJob(const std::string& jobNo, std::optional<JobPackage> package,
                                             std::optional<std::string> parent) {
    JobTarif tarif;
    tarif.JobNo = jobNo;
    tarif.ParentJobNo = std::move(parent);
    tarif.Package = std::move(package);
    tarif.AddEvent(JobState::Draft, "iş açıldı");
    std::string rel = RelFolder(tarif);
    fs::path folder = bufferBase_ / *JobTree::ParseRelFolder(rel);
    // A number in use is refused, never overwritten: its job may be printed.
    auto archiveBase = ArchiveBase();
    if (Get(jobNo) || files_.Exists(folder) ||
        (archiveBase && files_.Exists(*archiveBase / rel / JobTarif::FileName))) {
        throw InvalidOperationError(NumberInUse(jobNo));
    }
    JobTarif::CheckNumbers(tarif);  // a refused record leaves nothing behind
    std::vector<fs::path> made = MissingFolders(files_, folder.parent_path());
    try {
        files_.CreateFolders(folder.parent_path());
        // Made exclusively: of two callers with one number, only one gets the folder.
        if (!files_.CreateFolder(folder)) throw InvalidOperationError(NumberInUse(jobNo));
        made.insert(made.begin(), folder);
        std::string hash = JobTarif::Save(tarif, folder, files_.Ops());
        std::lock_guard lock(lock_);
        SqliteTransaction transaction(db_);
        // Another instance may have taken the number since the check above.
        if (JobRowStore::Has(db_, jobNo)) throw InvalidOperationError(NumberInUse(jobNo));
        IndexLocked(tarif, rel, kLocal, hash, "iş açıldı");
        transaction.Commit();
    } catch (...) {
        RemoveMadeFolders(folder, made);
        throw;
    }
    return CreatedJob{std::move(tarif), folder};
}

std::string JobArchive::IndexedFolderOf(const fs::path& folder, const JobTarif& tarif) const {
    std::string rel = RelFolder(tarif);  // refuses a number that cannot name a folder
    // A job renumbered in the archive tree keeps its folder under the former
    // number: the row must go on pointing at the folder the record lives in.
    std::vector<fs::path> bases = {bufferBase_};
    if (auto archiveBase = ArchiveBase()) bases.push_back(*archiveBase);
    for (const auto& base : bases) {
        if (!JobTree::IsInside(base, folder)) continue;
        std::string actual = JobTree::RelativeText(base, folder);
        if (JobTree::ParseRelFolder(actual)) return actual;
    }
    return rel;
}

void JobArchive::Update(JobTarif& tarif, const fs::path& folder, const std::string& state,
                        const std::optional<std::string>& detail) {
    std::string rel = IndexedFolderOf(folder, tarif);  // before anything is written
    tarif.AddEvent(state, detail.value_or(""));
    std::string hash = JobTarif::Save(tarif, folder);
    Index(tarif, rel, LocationOf(folder), hash, detail);
}

void JobArchive::Index(const JobTarif& tarif, std::string_view rel, std::string_view location, std::string_view hash,
                       const std::optional<std::string>& detail) {
    std::lock_guard lock(lock_);
    SqliteTransaction transaction(db_);
    IndexLocked(tarif, rel, location, hash, detail);
    transaction.Commit();
}

void JobArchive::IndexLocked(const JobTarif& tarif, std::string_view rel, std::string_view location,
                             std::string_view hash, const std::optional<std::string>& detail) {
    if (!JobNumber::IsFolderName(tarif.JobNo) || !JobTree::ParseRelFolder(rel)) {
        throw InvalidDataError("iş numarası ya da klasörü geçersiz: " + tarif.JobNo + " " + std::string(rel));
    }
    JobRowStore::Upsert(db_, tarif, rel, location, hash);
    if (detail) JobRowStore::InsertEvent(db_, tarif.JobNo, tarif.Updated, tarif.State, detail);
    JobRowStore::WriteNumberStateOf(db_, tarif);
}

void JobArchive::AddEvent(const JobRow& row, const std::string& detail, const RecordChange& change) {
    auto folder = FolderPath(row);
    if (!folder) throw IoError(FolderNotFound(row.Folder));
    auto loaded = JobTarif::Load(*folder);
    JobTarif tarif = std::move(loaded.Record);
    if (change) change(tarif, *folder);
    Update(tarif, *folder, tarif.State, detail);
}

DeliveryLog::AppendResult JobArchive::AddDelivery(const JobRow& row, const DeliveryEntry& entry) {
    std::string detail = DeliveryLog::Kind(entry.Kind) + ": " + entry.Detail;
    if (entry.Status != "tamam") detail += " (" + entry.Status + ")";
    DeliveryLog::AppendResult result;
    // The log entry is written before the record is saved.
    AddEvent(row, detail, [&](JobTarif&, const fs::path& folder) { result = DeliveryLog::Append(folder, entry); });
    return result;
}

void JobArchive::Cancel(JobTarif& tarif, const fs::path& folder, const std::string& detail) {
    tarif.AddEvent(JobState::Cancelled, detail);
    if (files_.Exists(folder)) {
        // Only a job folder of one of the trees is deleted, never what a
        // "..", a linked week or a linked job folder leads to.
        if (IsJobFolderOfATree(folder) && IsFolderOf(folder, tarif.JobNo)) {
            try {
                files_.RemoveTree(folder);
            } catch (const IoError&) {
                // what stays is marked below
            }
        }
        if (files_.Exists(folder / JobTarif::FileName) && HoldsRecordOf(folder, tarif.JobNo)) {
            // The folder stayed: its record must say "iptal", or a later repair
            // would bring the job back as unfinished. When that fails the
            // caller hears of it and the index keeps the job as it was.
            JobTarif::Save(tarif, folder, files_.Ops());
        }
    }
    std::lock_guard lock(lock_);
    SqliteTransaction transaction(db_);
    JobRowStore::DeleteJob(db_, tarif.JobNo);
    JobRowStore::InsertEvent(db_, tarif.JobNo, tarif.Updated, JobState::Cancelled, detail);
    JobRowStore::WriteNumberStateOf(db_, tarif);
    transaction.Commit();
}

bool JobArchive::InsideATree(const fs::path& folder) const {
    auto archiveBase = ArchiveBase();
    return JobTree::IsInside(bufferBase_, folder) || (archiveBase && JobTree::IsInside(*archiveBase, folder));
}

bool JobArchive::IsJobFolderOfATree(const fs::path& folder) const {
    std::vector<fs::path> bases = {bufferBase_};
    if (auto archiveBase = ArchiveBase()) bases.push_back(*archiveBase);
    return std::any_of(bases.begin(), bases.end(), [&](const fs::path& base) {
        return JobTree::ParseRelFolder(JobTree::RelativeText(base, folder)) && JobTree::IsInside(base, folder);
    });
}

bool JobArchive::HoldsRecordOf(const fs::path& folder, const std::string& jobNo) {
    try {
        return JobTarif::Load(folder).Record.JobNo == jobNo;
    } catch (const Error&) {
        return false;  // an unreadable record brings no job back
    }
}

bool JobArchive::IsFolderOf(const fs::path& folder, const std::string& jobNo) {
    const std::string name = folder.filename().string();
    std::optional<JobTarif> record;
    try {
        record = JobTarif::Load(folder).Record;
    } catch (const Error&) {
        return name == jobNo;  // no readable record: only the name tells whose folder it is
    }
    const std::vector<std::string>& former = record->OldJobNos;
    return record->JobNo == jobNo && (name == jobNo || std::find(former.begin(), former.end(), name) != former.end());
}

void JobArchive::RemoveJobFolder(const fs::path& base, const fs::path& folder, const std::string& jobNo) {
    if (!files_.Exists(folder)) return;
    if (!JobTree::IsInside(base, folder)) {
        throw IoError("iş klasörü ağacın dışında, silinmedi: " + folder.string());
    }
    if (!IsFolderOf(folder, jobNo)) {
        throw IoError("klasör başka bir işin, silinmedi: " + folder.string());
    }
    files_.RemoveTree(folder);
}

bool JobArchive::DeleteJob(const JobRow& row, const std::string& detail) {
    auto rel = JobTree::ParseRelFolder(row.Folder);
    if (!rel) throw InvalidDataError("iş klasörü geçersiz: " + row.Folder);
    RemoveJobFolder(bufferBase_, bufferBase_ / *rel, row.JobNo);
    bool reachable = ArchiveReachable();
    if (auto base = ArchiveBase(); reachable && base) {
        try {
            RemoveJobFolder(*base, *base / *rel, row.JobNo);
        } catch (const IoError&) {
            reachable = false;
        }
    }
    std::lock_guard lock(lock_);
    SqliteTransaction transaction(db_);
    if (reachable) {
        JobRowStore::DeleteJob(db_, row.JobNo);
    } else {
        db_.Exec("UPDATE jobs SET state=$s, location='arsiv' WHERE job_no=$j",
                 {{"$s", JobState::ToDelete}, {"$j", row.JobNo}});
    }
    JobRowStore::InsertEvent(db_, row.JobNo, DateTimeOffset::Now(), "silindi", detail);
    transaction.Commit();
    return reachable;
}

fs::path JobArchive::Renumber(const std::string& oldNo, const std::string& newNo, const std::string& reason) {
    auto row = Get(oldNo);
    if (!row) throw NotFoundError("iş yok: " + oldNo);
    // Taking a number that the index holds for another job would overwrite that
    // job's row; refused before anything is moved or written.
    if (Get(newNo)) throw InvalidOperationError("iş no dizinde zaten var: " + newNo);
    auto folder = FolderPath(*row);
    if (!folder) throw IoError(FolderNotFound(row->Folder));
    // A folder that resolves outside both trees (a linked week or job folder)
    // is neither moved nor written.
    if (!InsideATree(*folder)) throw IoError("iş klasörü ağacın dışında: " + folder->string());
    const JobTarif original = JobTarif::Load(*folder).Record;
    JobTarif tarif = original;
    tarif.JobNo = newNo;
    if (std::find(tarif.OldJobNos.begin(), tarif.OldJobNos.end(), oldNo) == tarif.OldJobNos.end()) {
        tarif.OldJobNos.push_back(oldNo);
    }
    std::string newRel = RelFolder(tarif);  // refuses a new number that cannot name a folder
    fs::path target = *folder;
    std::string rel = row->Folder;
    if (JobTree::IsInside(bufferBase_, *folder)) {
        target = bufferBase_ / *JobTree::ParseRelFolder(newRel);
        files_.CreateFolders(target.parent_path());
        files_.MoveNoReplace(*folder, target);  // fails when the target exists; nothing written yet
        rel = newRel;
    }
    tarif.AddEvent(tarif.State, "iş no değişti: " + oldNo + " → " + newNo + " (" + reason + ")");
    std::string hash;
    try {
        hash = JobTarif::Save(tarif, target, files_.Ops());
    } catch (...) {
        // Put the folder back under the name the index still knows, with the
        // record it had: the record may have been saved when its side file was not.
        try {
            if (target != *folder) files_.MoveNoReplace(target, *folder);
            JobTarif::Save(original, *folder, files_.Ops());
        } catch (const Error&) {
            // the save's failure is the one to report
        }
        throw;
    }
    // Old rows out and new rows in together: a crash leaves one or the other.
    std::lock_guard lock(lock_);
    SqliteTransaction transaction(db_);
    JobRowStore::DeleteJob(db_, oldNo);
    db_.Exec("UPDATE job_events SET job_no=$n WHERE job_no=$o", {{"$n", newNo}, {"$o", oldNo}});
    IndexLocked(tarif, rel, LocationOf(target), hash, "iş no değişti: " + oldNo + " → " + newNo);
    transaction.Commit();
    return target;
}

}  // namespace velmaro::archive
