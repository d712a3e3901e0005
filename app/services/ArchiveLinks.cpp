// The service container's links to the job archive and its job numbers.

#include "app/services/AppServices.h"
#include "app/services/Log.h"
#include "archive/Sqlite.h"
#include "archive/VelmaroPaths.h"

namespace velmaro::app {

namespace {

std::string OrDash(const std::optional<std::string>& text) {
    return text ? *text : "-";
}

std::string StartupLine(const archive::StartupReport& report) {
    return "arşiv: dizin " + report.DbPath + " quick_check=" + report.QuickCheck + "; kök " +
           OrDash(report.ArchiveBase) + " erişilebilir=" + (report.ArchiveAvailable ? "True" : "False") +
           "; geçici silinen " + std::to_string(report.TempsCleaned) + ", taramayla eklenen " +
           std::to_string(report.Rescanned) + ", yarım iş " + std::to_string(report.Pending.size()) + ", yedek " +
           OrDash(report.Backup);
}

std::string RepairLine(const archive::RepairReport& report) {
    return "dizin onarıldı: " + std::to_string(report.Imported) + "/" + std::to_string(report.Folders) +
           " iş, sağlama eksik " + std::to_string(report.ShaMissing) + ", uyuşmaz " +
           std::to_string(report.ShaMismatch) + ", okunamayan " + std::to_string(report.Unreadable.size());
}

}  // namespace

std::shared_ptr<archive::JobArchive> AppServices::Archive() const {
    std::lock_guard lock(archiveLock_);
    return archive_;
}

std::optional<std::string> AppServices::ArchiveError() const {
    std::lock_guard lock(archiveLock_);
    return archiveError_;
}

std::optional<archive::StartupReport> AppServices::OpenArchive() {
    std::shared_ptr<archive::JobArchive> previous;
    {
        std::lock_guard lock(archiveLock_);
        previous = std::exchange(archive_, nullptr);
    }
    // Users still holding the old archive finish with it; it closes with
    // the last of them.
    previous.reset();

    archive::ArchiveOptions options{
        .IndexDir = (archive::VelmaroPaths::Dir() / "dizin").string(),
        .BufferDir = Settings.BufferDir,
        .Root = Settings.ArchiveRoot,
        .ArchiveId = Settings.ArchiveId,
        .Studio = Settings.StudioCode,
        .BackupDir = std::nullopt,
    };
    std::shared_ptr<archive::JobArchive> opened;
    std::string failure;
    try {
        opened = archive::JobArchive::Open(std::move(options), true, true);
    } catch (const archive::ArchiveLocationException& error) {
        failure = error.what();
    } catch (const IoError& error) {
        failure = std::string("Arşiv açılamadı: ") + error.what();
    } catch (const archive::SqliteError& error) {
        failure = std::string("Arşiv açılamadı: ") + error.what();
    } catch (const ArgumentError& error) {
        failure = std::string("Arşiv açılamadı: ") + error.what();
    }
    if (!opened) {
        Log::Write("arşiv hatası: " + failure);
        std::lock_guard lock(archiveLock_);
        archiveError_ = failure;
        return std::nullopt;
    }

    auto identity = opened->Identity();
    if (!Settings.ArchiveId && identity && identity->Id) {
        Settings.ArchiveId = identity->Id;
        Settings.SaveAutomatic();
    }
    archive::StartupReport report = opened->Report();
    Log::Write(StartupLine(report));
    if (opened->NeedsRepair()) Log::Write(RepairLine(opened->Repair()));
    {
        std::lock_guard lock(archiveLock_);
        archive_ = opened;
        archiveError_.reset();
    }
    return report;
}

archive::JobNumber AppServices::ReserveNumber() {
    auto open = Archive();
    if (!open) throw InvalidOperationError(ArchiveError().value_or("arşiv açık değil"));
    return open->Reserve();
}

}  // namespace velmaro::app
