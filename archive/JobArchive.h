#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/ArchiveFiles.h"
#include "archive/ArchiveRoot.h"
#include "archive/DeliveryLog.h"
#include "archive/JobArchiveTypes.h"
#include "archive/JobNumber.h"
#include "archive/JobTarif.h"
#include "archive/Sqlite.h"

namespace velmaro::archive {

// The job index: one SQLite connection for the archive's life, guarded by one
// lock, over the job folders of the local buffer tree and the archive tree. The
// index is derived data; every job folder keeps its own record and the index can
// be rebuilt from them. Callers may be on any thread; file work runs outside the
// lock, statements inside it, and every multi-statement change is one IMMEDIATE
// transaction.
class JobArchive {
public:
    static constexpr std::string_view DbFileName = "velmaro.db";
    // Present while the index is known to be incomplete: after a quarantine and
    // during a rebuild, until the rebuild has committed. Holds the reason.
    static constexpr std::string_view RebuildMarkName = "onarim-gerekli";

    // Prepares the folders and opens the database, quarantining a damaged file.
    explicit JobArchive(ArchiveOptions options, ArchiveFiles& files = SystemArchiveFiles());
    ~JobArchive();
    JobArchive(const JobArchive&) = delete;
    JobArchive& operator=(const JobArchive&) = delete;

    // Constructs, checks, resolves the archive, cleans temporary files, rescans
    // and backs up when the check is "ok", and fills the start-up report.
    static std::unique_ptr<JobArchive> Open(ArchiveOptions options, bool dailyBackup, bool rescan,
                                            ArchiveFiles& files = SystemArchiveFiles());

    std::string QuickCheck();
    bool NeedsRepair() const;
    const ArchiveOptions& Options() const { return options_; }
    const std::string& Studio() const { return studio_; }
    const std::filesystem::path& DbPath() const { return dbPath_; }
    const std::filesystem::path& BackupDir() const { return backupDir_; }
    const std::filesystem::path& BufferBase() const { return bufferBase_; }
    std::optional<std::string> OpenError() const;
    StartupReport Report() const;
    static std::string Iso(const DateTimeOffset& time) { return time.ToRoundTrip(); }
    // Closes the connection; nothing may follow.
    void Dispose();

    // Archive tree and job folders.
    bool ResolveRoot();
    bool ArchiveAvailable() const;
    std::optional<std::filesystem::path> ArchiveBase() const;
    std::optional<ArchiveIdentity> Identity() const;
    // "20YY/WNN/<job number>"; InvalidDataError for a number that cannot name a folder.
    static std::string RelFolder(const JobTarif& tarif);
    // The job's folder, the local copy first; nothing when neither copy is there.
    std::optional<std::filesystem::path> FolderPath(const JobRow& row);
    // Where the job is kept, as the archive window shows it.
    std::string Placement(const JobRow& row);

    // Numbers.
    JobNumber Reserve(std::optional<DateTimeOffset> at = std::nullopt);
    JobNumber ReserveExact(std::string_view week, std::int32_t seq);
    std::filesystem::path Renumber(const std::string& oldNo, const std::string& newNo, const std::string& reason);

    // Job changes.
    struct CreatedJob {
        JobTarif Tarif;
        std::filesystem::path Folder;
    };
    CreatedJob CreateJob(const std::string& jobNo, std::optional<JobPackage> package,
                         std::optional<std::string> parent);
    void Update(JobTarif& tarif, const std::filesystem::path& folder, const std::string& state,
                const std::optional<std::string>& detail);
    void Index(const JobTarif& tarif, std::string_view rel, std::string_view location, std::string_view hash,
               const std::optional<std::string>& detail);
    using RecordChange = std::function<void(JobTarif&, const std::filesystem::path&)>;
    void AddEvent(const JobRow& row, const std::string& detail, const RecordChange& change = {});
    // Appends to the job's delivery log and records the event; the result says
    // whether an unreadable old log had to be moved aside.
    DeliveryLog::AppendResult AddDelivery(const JobRow& row, const DeliveryEntry& entry);
    void Cancel(JobTarif& tarif, const std::filesystem::path& folder, const std::string& detail);
    bool DeleteJob(const JobRow& row, const std::string& detail);

    // Queries.
    std::optional<JobRow> Get(const std::string& jobNo);
    std::vector<JobRow> PendingJobs();
    std::vector<JobRow> Recent(std::int32_t n);
    std::int32_t TodayCount();
    std::int64_t Count();
    std::vector<JobEvent> Events(const std::string& jobNo, std::int32_t limit);
    std::optional<std::pair<DateTimeOffset, std::string>> GetBoundary(const std::string& name);
    void SetBoundary(const DateTimeOffset& time, const std::string& text, const std::string& name);
    std::vector<JobRow> Search(const ArchiveQuery& query);

    // Repair, rescan and backup.
    RepairReport Repair();
    // Adds the archive's job folders the index lacks; a stop leaves the folders
    // not yet visited for the next rescan.
    std::int32_t Rescan(std::stop_token stop = {});
    // Indexes a job folder of the archive tree named by another PC.
    AnnouncedFolder TryIndexFolder(const std::string& rel);
    std::optional<std::filesystem::path> DailyBackup(std::optional<CivilDate> day = std::nullopt);
    // Today's backup as the start-up report gives it: the new backup's path,
    // nothing when today's exists already, or "yedek hatası: <message>" for an
    // I/O or SQLite error.
    std::optional<std::string> DailyBackupText();

private:
    // The text of the mark that a repair leaves until it has finished.
    static constexpr std::string_view kUnfinishedRepair = "dizin onarımı yarıda kaldı";

    void OpenOrQuarantine();
    void Quarantine(const SqliteError& error);
    std::filesystem::path MarkPath() const;
    std::filesystem::path TimestampedFolder(std::string_view prefix) const;
    std::vector<std::string> MoveDatabaseFiles(const std::filesystem::path& folder);
    std::optional<std::filesystem::path> LocalFolderOf(const JobRow& row) const;
    std::optional<std::filesystem::path> ArchiveFolderOf(const JobRow& row);
    std::string LocationOf(const std::filesystem::path& folder) const;
    // The relative folder to index for a record kept in that folder.
    std::string IndexedFolderOf(const std::filesystem::path& folder, const JobTarif& tarif) const;
    void IndexLocked(const JobTarif& tarif, std::string_view rel, std::string_view location, std::string_view hash,
                     const std::optional<std::string>& detail);
    bool ArchiveReachable();
    std::optional<std::string> ReadCardBoundaryLocked();
    // Whether a folder resolves inside the buffer tree or the archive tree.
    bool InsideATree(const std::filesystem::path& folder) const;
    // Whether a folder is "20YY/WNN/<job number>" of a tree and resolves inside it.
    bool IsJobFolderOfATree(const std::filesystem::path& folder) const;
    static bool HoldsRecordOf(const std::filesystem::path& folder, const std::string& jobNo);
    // Whether a folder is the job's own: named by its number (or, for a job
    // renumbered in the archive tree, by a former number its record lists) and
    // holding no record of another job.
    static bool IsFolderOf(const std::filesystem::path& folder, const std::string& jobNo);
    void RemoveJobFolder(const std::filesystem::path& base, const std::filesystem::path& folder,
                         const std::string& jobNo);
    void RemoveMadeFolders(const std::filesystem::path& jobFolder, const std::vector<std::filesystem::path>& made);

    // lock_ guards the connection; state_ guards the members that ResolveRoot
    // and Repair replace (always taken after lock_, never before it).
    mutable std::mutex lock_;
    mutable std::mutex state_;
    ArchiveFiles& files_;
    ArchiveOptions options_;
    std::string studio_;
    std::filesystem::path indexDir_;
    std::filesystem::path dbPath_;
    std::filesystem::path backupDir_;
    std::filesystem::path bufferBase_;
    std::optional<std::filesystem::path> archiveBase_;
    std::optional<ArchiveIdentity> identity_;
    std::optional<std::string> learnedId_;  // the id of the identity seen last
    SqliteConnection db_;
    std::optional<std::string> openError_;
    StartupReport report_;
};

}  // namespace velmaro::archive
