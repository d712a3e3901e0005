// The service container's links to the job archive and its job numbers.

#include "app/common/Log.h"
#include "app/services/AppServices.h"
#include "app/services/SystemTexts.h"
#include "archive/Sqlite.h"
#include "archive/VelmaroPaths.h"
#include "platform/ToolProcess.h"

namespace velmaro::app {

namespace {

// Only an absent value becomes "-"; a text that is present but empty is passed through as it is.
std::string OrDash(const std::optional<std::string>& text) {
    return text ? *text : "-";
}

// Written at one of two moments: at once for an index that failed its check, or at the end of the
// background rescan for a sound one, when the backup and the added jobs are known.
std::string StartupLine(const archive::StartupReport& report) {
    return "arşiv: dizin " + report.DbPath + " quick_check=" + report.QuickCheck + "; kök " +
           OrDash(report.ArchiveBase) + " erişilebilir=" + (report.ArchiveAvailable ? "True" : "False") +
           "; geçici silinen " + std::to_string(report.TempsCleaned) + ", taramayla eklenen " +
           std::to_string(report.Rescanned) + ", yarım iş " + std::to_string(report.Pending.size()) + ", yedek " +
           OrDash(report.Backup);
}

// The first pair reads as imported out of found: 118 of 120 job folders gives "118/120 iş".
std::string RepairLine(const archive::RepairReport& report) {
    return "dizin onarıldı: " + std::to_string(report.Imported) + "/" + std::to_string(report.Folders) +
           " iş, sağlama eksik " + std::to_string(report.ShaMissing) + ", uyuşmaz " +
           std::to_string(report.ShaMismatch) + ", okunamayan " + std::to_string(report.Unreadable.size());
}

}  // namespace

// The caller gets its own share of the pointer, so the archive stays open for it even when
// OpenArchive replaces archive_ a moment later. Null means that no archive is open.
std::shared_ptr<archive::JobArchive> AppServices::Archive() const {
    std::lock_guard lock(archiveLock_);
    return archive_;
}

// Tests and returns one and the same copy, so the result is never null. The fallback text serves
// when there is neither an archive nor an error, as during a reopen that follows a successful
// open.
std::shared_ptr<archive::JobArchive> AppServices::OpenedArchive() const {
    std::shared_ptr<archive::JobArchive> open = Archive();
    if (!open) throw InvalidOperationError(ArchiveError().value_or("arşiv açık değil"));
    return open;
}

std::optional<std::string> AppServices::ArchiveError() const {
    std::lock_guard lock(archiveLock_);
    return archiveError_;
}

// Runs in a fixed order: let go of the old archive, open the new one, learn its id, repair the
// index if needed, publish, then start the background work. Until the publishing step Archive()
// gives null. An empty result means that archiveError_ holds the reason.
std::optional<archive::StartupReport> AppServices::OpenArchive() {
    std::shared_ptr<archive::JobArchive> previous;
    {
        std::lock_guard lock(archiveLock_);
        // The pointer is only taken out under the lock and released after the block, so closing an
        // archive never holds up the readers of archiveLock_.
        previous = std::exchange(archive_, nullptr);
    }
    // Users still holding the old archive finish with it; it closes with
    // the last of them.
    previous.reset();

    // Settings are read afresh at each open, so a changed archive root, buffer folder or studio
    // code takes effect with the next call.
    archive::ArchiveOptions options{
        .IndexDir = (archive::VelmaroPaths::Dir() / "dizin").string(),
        .BufferDir = Settings.BufferDir,
        .Root = Settings.ArchiveRoot,
        .ArchiveId = Settings.ArchiveId,
        .Studio = Settings.StudioCode,
        .BackupDir = std::nullopt,
    };
    // Stays null when one of the handlers below has run; that is the test for failure after the
    // try block. Exceptions of other types leave the method, with archive_ still null.
    std::shared_ptr<archive::JobArchive> opened;
    std::string failure;
    try {
        // The day's backup and the rescan follow in the background (below): with
        // a large archive the one copies the whole index and the other reads every
        // job's record, and neither the window nor a card needs to wait for that.
        opened = archive::JobArchive::Open(std::move(options), false, false);
    } catch (const archive::ArchiveLocationException& error) {
        // This text goes to the operator without the "Arşiv açılamadı" prefix that the other
        // handlers add.
        failure = error.what();
    } catch (const IoError& error) {
        failure = std::string("Arşiv açılamadı: ") + error.what();
    } catch (const archive::SqliteError& error) {
        failure = std::string("Arşiv açılamadı: ") + error.what();
    } catch (const ArgumentError& error) {
        failure = std::string("Arşiv açılamadı: ") + error.what();
    }
    if (!opened) {
        // The log keeps the system's own words; every window shows their common causes in Turkish.
        Log::Write("arşiv hatası: " + failure);
        std::lock_guard lock(archiveLock_);
        archiveError_ = SystemTexts::InTurkish(failure);
        return std::nullopt;
    }

    auto identity = opened->Identity();
    // An id already in the settings is never replaced here; only a missing one is learned from the
    // archive.
    if (!Settings.ArchiveId && identity && identity->Id) {
        Settings.ArchiveId = identity->Id;
        // After a failed settings load this save is skipped, and the learned id then lasts for
        // this run only.
        Settings.SaveAutomatic();
    }
    // Copied before the repair, so the caller learns the state found at opening and not the one
    // after Repair().
    archive::StartupReport report = opened->Report();
    // Only a sound index is backed up and rescanned; one that needs repair is rebuilt from the folders anyway.
    const bool rescan = report.QuickCheck == "ok";
    if (!rescan) Log::Write(StartupLine(report));
    // The repair runs on the calling thread before archive_ is set, so nobody can fetch the
    // archive through Archive() while its index is being rebuilt.
    if (opened->NeedsRepair()) Log::Write(RepairLine(opened->Repair()));
    {
        std::lock_guard lock(archiveLock_);
        archive_ = opened;
        archiveError_.reset();
    }
    // The thread works on its own copy of the report; the one returned below never receives the
    // background backup and rescan results.
    if (rescan) BackUpAndRescanInBackground(opened, report);
    return report;
}

void AppServices::BackUpAndRescanInBackground(std::shared_ptr<archive::JobArchive> opened,
                                              archive::StartupReport report) {
    // Assigning rescan_ joins the earlier thread while this lock is held, so the call can wait
    // until that thread's backup or rescan returns. The new thread shares ownership of its
    // archive, which therefore stays open until the work ends.
    std::lock_guard lock(rescanLock_);
    // A rescan of an earlier open is stopped and joined first.
    rescan_ = std::jthread([opened = std::move(opened), report = std::move(report)](std::stop_token stop) mutable {
        // The backup gets no stop token, so a stop request takes effect only once it has returned.
        report.Backup = opened->DailyBackupText();
        try {
            report.Rescanned = opened->Rescan(stop);
        } catch (const archive::SqliteError& error) {
            // Rescanned then keeps the value it had at opening, and the start-up line is still
            // written.
            Log::Write(std::string("arşiv taraması yarıda kaldı: ") + error.what());
        }
        // The start-up line waits for both, so that it names the backup and counts the jobs the rescan added.
        if (!stop.stop_requested()) Log::Write(StartupLine(report));
    });
}

// Asks the LAN service first and falls back to the local sequence. Without an open archive it
// throws before either is asked.
archive::JobNumber AppServices::ReserveNumber() {
    const std::shared_ptr<archive::JobArchive> open = OpenedArchive();
    if (auto lan = Lan()) {
        try {
            return lan->Reserve(*open);
        } catch (const OperationCancelledError& error) {
            Log::Write(std::string("iç ağ numarası alınamadı, yerel sıra: ") + error.what());
        } catch (const InvalidOperationError& error) {
            Log::Write(std::string("iç ağ numarası alınamadı, yerel sıra: ") + error.what());
        }
    }
    return open->Reserve();
}

// ---- the job mover -----------------------------------------------------------

std::optional<archive::MoverStatus> AppServices::MoverStatus() const {
    std::lock_guard lock(archiveLock_);
    return moverStatus_;
}

std::string AppServices::MoverLaunch() const {
    std::lock_guard lock(archiveLock_);
    return moverLaunch_;
}

// Takes archiveLock_ itself, so it must not be called with that lock held; LaunchMover sets the
// field directly in its locked block for this reason.
void AppServices::SetMoverLaunch(std::string text) {
    std::lock_guard lock(archiveLock_);
    moverLaunch_ = std::move(text);
}

// Looks beside the running executable, whatever the working directory is.
void AppServices::StartMoverWatch() {
    StartMoverWatch(std::filesystem::read_symlink("/proc/self/exe").parent_path());
}

// One thread listens for the mover's status, the other starts the mover if no status arrives in
// time. Both use this object, so it must outlive them.
void AppServices::StartMoverWatch(const std::filesystem::path& programFolder) {
    moverWatch_ = std::jthread([this](std::stop_token stop) {
        archive::MoverIpc::Watch(
            [this](std::optional<archive::MoverStatus> status) {
                bool changed = false;
                {
                    std::lock_guard lock(archiveLock_);
                    // Compared before the move below empties the new value.
                    changed = status != moverStatus_;
                    moverStatus_ = std::move(status);
                }
                moverReported_.notify_all();
                // Called after the lock is released, so a handler may call MoverStatus() or
                // MoverLaunch().
                if (changed && MoverChanged) MoverChanged();
            },
            WakeMover, stop);
    });
    // The folder is captured by value, because the caller's path may be a temporary that is gone
    // before the thread runs.
    moverStart_ = std::jthread([this, programFolder](std::stop_token stop) { LaunchMover(programFolder, stop); });
}

void AppServices::LaunchMover(const std::filesystem::path& programFolder, std::stop_token stop) {
    {
        std::unique_lock lock(archiveLock_);
        // Ends on a status, a stop request or the end of the grace time, whichever comes first;
        // the checks below tell them apart, with stop first.
        moverReported_.wait_for(lock, stop, std::chrono::milliseconds(MoverGraceMs),
                                [this] { return moverStatus_.has_value(); });
        if (stop.stop_requested()) return;
        if (moverStatus_) {
            moverLaunch_ = "çalışıyordu";
            return;
        }
    }
    const std::filesystem::path program = programFolder / MoverProgram;
    std::error_code error;
    // With the error code, a path that cannot be examined counts as not found instead of throwing.
    if (!std::filesystem::is_regular_file(program, error)) {
        SetMoverLaunch("Mostrel bulunamadı");
        Log::Write("velmaro-mostrel yok: " + program.string());
        if (MoverChanged) MoverChanged();
        return;
    }
    try {
        const int pid = platform::StartProgram(program, {});
        SetMoverLaunch("başlatıldı");
        Log::Write("velmaro-mostrel başlatıldı (pid " + std::to_string(pid) + ")");
    } catch (const IoError& failure) {
        const std::string text = std::string("başlatılamadı: ") + failure.what();
        SetMoverLaunch(text);
        Log::Write(text);
    }
}

// ---- LAN numbering -----------------------------------------------------------

std::shared_ptr<LanService> AppServices::Lan() const {
    std::lock_guard lock(archiveLock_);
    return lan_;
}

std::string AppServices::LanText() const {
    std::lock_guard lock(archiveLock_);
    return lanText_;
}

// With the LAN switched off only the text is set and no service is started, so ReserveNumber goes
// straight to the local sequence.
void AppServices::StartLan() {
    if (Args.NoLan) {
        std::lock_guard lock(archiveLock_);
        lanText_ = "İç ağ kapalı (--no-lan).";
        return;
    }
    std::string text;
    // Runs without archiveLock_, which the callback takes through Archive(). The callback fetches
    // the archive at each call, so the service follows a later reopen.
    std::shared_ptr<LanService> lan = LanService::TryStart(
        Settings, {archive::VelmaroPaths::Dir(), [this] { return Archive(); }, LanRetryTiming{}}, text);
    std::lock_guard lock(archiveLock_);
    lan_ = std::move(lan);
    lanText_ = std::move(text);
}

}  // namespace velmaro::app
