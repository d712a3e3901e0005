/*
 * Opens the SQLite job index, hands out job numbers and answers queries. The constructor refuses a
 * network location, then opens the database or moves an unreadable one aside and opens a new one
 * at the same path. Open adds the integrity check, rescan, backup and start-up report. A mark file
 * carries the "incomplete" state across restarts and openError_ carries it within a run; either
 * way Open then skips rescan and backup. Number and query methods hold lock_ for their statements,
 * while openError_ and report_ are read under state_.
 */
#include "archive/JobArchive.h"

#include <algorithm>
#include <system_error>

#include "archive/AtomicFile.h"
#include "archive/JobIndexSchema.h"
#include "archive/JobRowStore.h"
#include "archive/LocalDates.h"
#include "archive/SearchFolding.h"
#include "archive/SearchText.h"
#include "archive/StorageCheck.h"
#include "base/WholeFile.h"

namespace velmaro::archive {

namespace fs = std::filesystem;

namespace {

// Only these two SQLite result codes mean that the file itself is unusable and may be quarantined.
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADatabase = 26;

// Checks the path as given first, then its absolute form, because a relative path can look local
// while the current directory lies on a share.
void RefuseNetworkFolder(const std::string& indexDir) {
    auto asGiven = StorageCheck::IsNetworkPath(indexDir);
    auto storage = asGiven.IsNetwork ? asGiven : StorageCheck::IsNetworkPath(fs::absolute(indexDir).string());
    if (storage.IsNetwork) {
        throw ArchiveLocationException(
            "Dizin veritabanı ağ paylaşımında (" + storage.Kind + "): " + indexDir +
            ". SQLite yalnız bu bilgisayarın yerel diskinde tutulur (ağ paylaşımında kilit/fsync güvenilmez, "
            "elektrik kesintisinde bozulur). Fotoğraf arşivi NAS'ta olabilir; dizin olamaz.");
    }
}

}  // namespace

JobArchive::JobArchive(ArchiveOptions options, ArchiveFiles& files)
    : files_(files), options_(std::move(options)), studio_(JobNumber::NormalizeStudio(options_.Studio)) {
    // Runs before CreateFolders, so a refused location gets no folder. studio_ above reads
    // options_ rather than the moved-from parameter, which relies on options_ being declared
    // before studio_.
    RefuseNetworkFolder(options_.IndexDir);
    indexDir_ = fs::absolute(options_.IndexDir);
    files_.CreateFolders(indexDir_);
    dbPath_ = indexDir_ / DbFileName;
    backupDir_ = options_.BackupDir ? fs::absolute(*options_.BackupDir) : indexDir_ / "yedek";
    bufferBase_ = fs::absolute(options_.BufferDir) / "Velmaro";
    OpenOrQuarantine();
    // Until Open stores a full report, only this path is filled in; QuickCheck stays empty, which
    // NeedsRepair reads as "not checked yet".
    report_.DbPath = dbPath_.string();
}

JobArchive::~JobArchive() {
    // Dispose may already have been called by the owner, so Close has to accept a connection that
    // is closed.
    Dispose();
}

void JobArchive::OpenOrQuarantine() {
    if (!HasDatabaseHeader(dbPath_.string())) {
        Quarantine(SqliteError::FromCode(kSqliteNotADatabase));
        return;
    }
    try {
        db_ = JobIndexSchema::OpenConnection(dbPath_.string());
    } catch (const SqliteError& error) {
        // Any other failure, such as a locked database, says nothing about damage. It goes to the
        // caller and the files stay where they are.
        if (error.PrimaryCode() != kSqliteCorrupt && error.PrimaryCode() != kSqliteNotADatabase) {
            throw;
        }
        Quarantine(error);
        return;
    }
    // A quarantine or rebuild that a crash interrupted left its mark: the index
    // is healthy but incomplete, and must not pass for complete.
    if (files_.Exists(MarkPath())) {
        // The existence of the mark decides, not its content: an empty or unreadable mark still
        // sets openError_, with the standard text.
        std::string reason = WholeFile::TryRead(MarkPath()).value_or("");
        openError_ = reason.empty() ? std::string(kUnfinishedRepair) : reason;
    }
}

// Replaces a damaged database with a new one and keeps the old files in a "bozuk-" folder. The
// mark lies in indexDir_ and is not among the moved files, so the next start finds it and sets
// openError_ again.
void JobArchive::Quarantine(const SqliteError& error) {
    fs::path folder = TimestampedFolder("bozuk-");
    std::string message =
        "dizin okunamadı (" + std::string(error.what()) + "); " + folder.string() + " klasörüne alındı";
    // The mark goes first, so a crash anywhere below still leads to a rebuild.
    files_.WriteText(MarkPath(), message);
    files_.CreateFolders(folder);
    MoveDatabaseFiles(folder);
    db_ = JobIndexSchema::OpenConnection(dbPath_.string());
    openError_ = message;
}

fs::path JobArchive::MarkPath() const {
    return indexDir_ / RebuildMarkName;
}

std::optional<std::string> JobArchive::DailyBackupText() {
    try {
        auto backup = DailyBackup();
        if (backup) return backup->string();
        return std::nullopt;
    } catch (const IoError& error) {
        // Becomes text in the start-up report, so a failed backup does not stop Open. Exceptions
        // other than these two types still pass through.
        return std::string("yedek hatası: ") + error.what();
    } catch (const SqliteError& error) {
        return std::string("yedek hatası: ") + error.what();
    }
}

// Picks a free name without creating the folder: first prefix plus stamp, then the same with "-2",
// "-3" and so on. The stamp is taken anew on each round, so it may move on to the next second.
fs::path JobArchive::TimestampedFolder(std::string_view prefix) const {
    fs::path folder = indexDir_ / (std::string(prefix) + LocalDates::Stamp(DateTimeOffset::Now()));
    // Two rebuilds within one second must not mix their old files.
    for (int n = 2; files_.Taken(folder); ++n) {
        folder = indexDir_ / (std::string(prefix) + LocalDates::Stamp(DateTimeOffset::Now()) + "-" + std::to_string(n));
    }
    return folder;
}

// Returns the names actually moved, in order, for example "velmaro.db-wal" then "velmaro.db" when
// there is no "-shm" file. The empty suffix, last in the list, stands for the database itself.
std::vector<std::string> JobArchive::MoveDatabaseFiles(const fs::path& folder) {
    std::vector<std::string> moved;
    // The companions go first: a database must never be left beside a log
    // that belongs to another file, which SQLite would replay into it.
    for (const std::string suffix : {"-wal", "-shm", ""}) {
        fs::path file = dbPath_.string() + suffix;
        if (!files_.Exists(file)) continue;
        // Inside the loop, so that a caller that has not made the folder gets one only when there
        // is something to move.
        files_.CreateFolders(folder);
        files_.MoveNoReplace(file, folder / file.filename());
        moved.push_back(file.filename().string());
    }
    return moved;
}

std::unique_ptr<JobArchive> JobArchive::Open(ArchiveOptions options, bool dailyBackup, bool rescan,
                                             ArchiveFiles& files) {
    auto archive = std::make_unique<JobArchive>(std::move(options), files);
    auto openError = archive->OpenError();
    // A known open error takes the place of the check: a freshly made database would pass
    // QuickCheck although its jobs are missing.
    std::string check = openError ? "bozuk: " + *openError : archive->QuickCheck();
    archive->ResolveRoot();
    StartupReport report;
    report.QuickCheck = check;
    report.TempsCleaned = AtomicFile::CleanTemps(archive->BufferBase());
    // Both steps need "ok", so an index that is damaged or incomplete is neither extended nor
    // copied as the day's backup.
    if (check == "ok" && rescan) {
        report.Rescanned = archive->Rescan();
    }
    if (check == "ok" && dailyBackup) {
        report.Backup = archive->DailyBackupText();
    }
    // Read after the rescan, so that rows it added are included.
    report.Pending = archive->PendingJobs();
    report.DbPath = archive->DbPath().string();
    auto base = archive->ArchiveBase();
    if (base) report.ArchiveBase = base->string();
    report.ArchiveAvailable = archive->ArchiveAvailable();
    // Taken only now because OpenError, ArchiveBase and ArchiveAvailable lock state_ themselves,
    // and a std::mutex locked twice by one thread would deadlock.
    std::lock_guard state(archive->state_);
    archive->report_ = std::move(report);
    return archive;
}

std::string JobArchive::QuickCheck() {
    std::lock_guard lock(lock_);
    // The result is only returned; report_ keeps the text from Open, so NeedsRepair does not
    // follow later calls.
    return JobIndexSchema::QuickCheck(db_);
}

bool JobArchive::NeedsRepair() const {
    std::lock_guard state(state_);
    return openError_.has_value() || (report_.QuickCheck != "ok" && !report_.QuickCheck.empty());
}

std::optional<std::string> JobArchive::OpenError() const {
    std::lock_guard state(state_);
    return openError_;
}

StartupReport JobArchive::Report() const {
    std::lock_guard state(state_);
    return report_;
}

void JobArchive::Dispose() {
    // Waits for a statement running on another thread before the connection closes.
    std::lock_guard lock(lock_);
    db_.Close();
}

// ---- numbers -------------------------------------------------------------

JobNumber JobArchive::Reserve(std::optional<DateTimeOffset> at) {
    std::string week = JobNumber::WeekOf(at.value_or(DateTimeOffset::Now()));
    std::lock_guard lock(lock_);
    // Finding the next number and marking it "AYRILDI" happen in one transaction, so another
    // instance on the same database cannot take the same number in between.
    SqliteTransaction transaction(db_);
    std::int64_t seq = JobRowStore::NextSequence(db_, week);
    if (seq > JobNumber::MaxSeq) {
        // Refused before anything is written: the number could not be printed.
        throw InvalidOperationError("sıra hane sayısına sığmıyor");
    }
    JobRowStore::SetNumberState(db_, week, seq, "AYRILDI");
    transaction.Commit();
    // The cast loses nothing, as seq was compared with MaxSeq above.
    return JobNumber{studio_, week, static_cast<std::int32_t>(seq)};
}

JobNumber JobArchive::ReserveExact(std::string_view week, std::int32_t seq) {
    // The week key is exactly four ASCII digits: "2507" passes, "25W7" and "257" are refused.
    // Whether the week exists in the calendar is not checked.
    bool weekKey =
        week.size() == 4 && std::all_of(week.begin(), week.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!weekKey || seq < 0 || seq > JobNumber::MaxSeq) {
        throw ArgumentError("geçersiz hafta ya da sıra: " + std::string(week) + " " + std::to_string(seq));
    }
    JobNumber number{studio_, std::string(week), seq};
    std::lock_guard lock(lock_);
    JobRowStore::SetNumberState(db_, week, seq, "AYRILDI");
    return number;
}

// ---- queries -------------------------------------------------------------

std::optional<JobRow> JobArchive::Get(const std::string& jobNo) {
    // CreateJob and Renumber call this before they take lock_; calling it with the lock held would
    // deadlock.
    std::lock_guard lock(lock_);
    auto rows = JobRowStore::Rows(db_, "WHERE job_no=$j", {{"$j", jobNo}});
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

std::vector<JobRow> JobArchive::PendingJobs() {
    std::lock_guard lock(lock_);
    // Oldest first. These are the same two states that the "yarim" filter of Search selects.
    return JobRowStore::Rows(db_, "WHERE state IN ('taslak','islendi') ORDER BY created", {});
}

std::vector<JobRow> JobArchive::Recent(std::int32_t n) {
    std::lock_guard lock(lock_);
    // Rows waiting for their archive copy to be deleted are gone for the user.
    return JobRowStore::Rows(db_, "WHERE state NOT IN ('taslak','silinecek') ORDER BY updated DESC LIMIT $n",
                             {{"$n", n}});
}

std::int32_t JobArchive::TodayCount() {
    // Counts by creation time, not printing time: a job created yesterday and printed today is
    // left out.
    std::string midnight = Iso(LocalDates::Midnight(LocalDates::Today()));
    std::lock_guard lock(lock_);
    auto count =
        db_.Scalar("SELECT count(*) FROM jobs WHERE created >= $d AND state IN ('basildi','dosyalandi','gonderildi')",
                   {{"$d", midnight}});
    return count && count->Int() ? static_cast<std::int32_t>(*count->Int()) : 0;
}

std::int64_t JobArchive::Count() {
    std::lock_guard lock(lock_);
    auto count = db_.Scalar("SELECT count(*) FROM jobs");
    return count && count->Int() ? *count->Int() : 0;
}

std::vector<JobEvent> JobArchive::Events(const std::string& jobNo, std::int32_t limit) {
    std::lock_guard lock(lock_);
    return JobRowStore::Events(db_, jobNo, limit);
}

std::optional<std::pair<DateTimeOffset, std::string>> JobArchive::GetBoundary(const std::string& name) {
    std::optional<SqlValue> value;
    {
        std::lock_guard lock(lock_);
        value = db_.Scalar("SELECT v FROM meta WHERE k=$k", {{"$k", "boundary:" + name}});
    }
    if (!value || !value->Text()) return std::nullopt;
    const std::string& text = *value->Text();
    // Splits at the first bar only, as SetBoundary writes the time first: "<time>|a|b" gives the
    // text "a|b". Without a bar the whole value is the time and the text is empty.
    auto bar = text.find('|');
    std::string timeText = text.substr(0, bar);
    auto time = DateTimeOffset::Parse(timeText);
    if (!time) {
        throw InvalidDataError("sınır zamanı okunamadı: " + timeText);
    }
    return std::make_pair(*time, bar == std::string::npos ? std::string() : text.substr(bar + 1));
}

void JobArchive::SetBoundary(const DateTimeOffset& time, const std::string& text, const std::string& name) {
    std::lock_guard lock(lock_);
    // The prefix keeps boundaries apart from other keys in meta, and REPLACE leaves one value per
    // name.
    db_.Exec("INSERT OR REPLACE INTO meta(k, v) VALUES($k, $v)",
             {{"$k", "boundary:" + name}, {"$v", time.ToRoundTrip() + "|" + text}});
}

// Builds one WHERE clause from the filled-in parts of the query, with all values bound as
// parameters. Text or a product that yields no search term adds no condition, so it does not
// narrow the result.
std::vector<JobRow> JobArchive::Search(const ArchiveQuery& query) {
    std::string conditions = "state <> 'silinecek'";
    SqlParams params;
    std::optional<std::string> lookAlikes;
    if (query.Text) {
        if (auto match = SearchText::MatchExpr(*query.Text)) {
            conditions += " AND rowid IN (SELECT rowid FROM jobs_fts WHERE jobs_fts MATCH $m)";
            // Has to stay the first parameter added, because the second attempt below replaces
            // params.front(). lookAlikes is set only here, so it implies that $m is present.
            params.emplace_back("$m", *match);
            lookAlikes = SearchText::LookAlikeMatchExpr(*query.Text);
        }
    }
    std::optional<CivilDate> from = query.From;
    // "bugun" and "hafta" override query.From, while "yarim" limits the state and leaves the dates
    // alone. query.To applies in every case.
    if (query.Filter == "bugun") {
        from = LocalDates::Today();
    } else if (query.Filter == "hafta") {
        from = LocalDates::WeekStart(LocalDates::Today());
    } else if (query.Filter == "yarim") {
        conditions += " AND state IN ('taslak','islendi')";
    }
    if (from) {
        conditions += " AND created >= $from";
        params.emplace_back("$from", Iso(LocalDates::Midnight(*from)));
    }
    if (query.To) {
        conditions += " AND created < $to";
        // Makes the last day inclusive: To = 14 March becomes created < 15 March 00:00, so jobs
        // from the evening of the 14th are found.
        params.emplace_back("$to", Iso(LocalDates::Midnight(LocalDates::AddDays(*query.To, 1))));
    }
    if (query.Product) {
        std::string product = SearchFolding::Trim(SearchFolding::Fold(*query.Product));
        if (!product.empty()) {
            // The C++ literal '\\' is a single backslash in SQL; naming it as the escape character
            // lets a pattern contain a literal % or _.
            conditions += " AND product LIKE $pr ESCAPE '\\'";
            params.emplace_back("$pr", SearchText::ContainsPattern(product));
        }
    }
    params.emplace_back("$l", query.Limit);
    const std::string tail = "WHERE " + conditions + " ORDER BY created DESC LIMIT $l";
    // Locked only once the clause is ready, then held over both attempts, so no other thread's
    // statement on this connection runs between them.
    std::lock_guard lock(lock_);
    auto rows = JobRowStore::Rows(db_, tail, params);
    if (rows.empty() && lookAlikes) {
        // Nothing is named as typed: read "O" as "0" and "I", "L" as "1" too.
        params.front().second = *lookAlikes;
        rows = JobRowStore::Rows(db_, tail, params);
    }
    return rows;
}

}  // namespace velmaro::archive
