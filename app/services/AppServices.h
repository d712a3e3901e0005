#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/services/AppArgs.h"
#include "app/services/AppSettings.h"
#include "app/services/LanService.h"
#include "app/services/PackageCatalog.h"
#include "archive/JobArchive.h"
#include "archive/MoverIpc.h"
#include "core/pipeline/Processor.h"
#include "core/print/PrintBackend.h"
#include "core/specs/SpecDb.h"

namespace velmaro::app {

// The composition root of the main program: one instance per process, built by
// the start-up before any window exists, owning the long-lived services. The
// processor and the printer list are made on worker threads; their users wait
// for them. Destruction waits for both, so no worker outlives the services.
class AppServices {
public:
    // In this order: the compiled-in photo specifications, the print backend,
    // the settings (with --archive as the archive root of this run only), the
    // packages, then the processor and printer-list tasks.
    // models: the manifest whose digests every model file must match.
    explicit AppServices(AppArgs args, ModelManifest models = ModelManifest::LoadEmbedded());
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    std::shared_ptr<const SpecDb> Specs;
    std::unique_ptr<print::IPrintBackend> PrintBackend;
    AppArgs Args;
    AppSettings Settings;
    PackageCatalog Packages;
    std::shared_future<std::shared_ptr<pipeline::Processor>> Processor;
    // Empty when the printers could not be listed (logged).
    std::shared_future<std::vector<print::PrinterInfo>> Printers;

    // The one image processor: worker threads for the processor count clamped
    // to 2..4, the models of the model folder, and the sessions of the models
    // every photo needs opened ahead, each only when its file is there.
    static std::shared_ptr<pipeline::Processor> CreateProcessor(ModelManifest models);
    // What keeps photos from being processed, for the status bar and the log: the
    // required models missing from the model folder (naming the folder) and the
    // models that are there but could not be opened (a changed file, say).
    // Nothing when every required model opens.
    static std::optional<std::string> ModelProblem(models::OrtPool& pool);
    static int32_t ProcessorThreads(int32_t logicalProcessors);

    // The one instance, set once by the start-up.
    static AppServices& Current();
    static void SetCurrent(std::unique_ptr<AppServices> services);
    // Ends the instance (waiting for its workers) before the process exits.
    static void Shutdown();

    // ---- archive, job numbers and the job mover's link ----

    // The open job archive; nothing until OpenArchive succeeded. Callers keep
    // the returned reference for the length of their work, so a re-open on
    // another thread never closes the archive under them.
    std::shared_ptr<archive::JobArchive> Archive() const;
    // The open job archive, kept as Archive's; InvalidOperationError with the
    // open error, or "arşiv açık değil", when none is open.
    std::shared_ptr<archive::JobArchive> OpenedArchive() const;
    // Why the last open failed; nothing while the archive is open.
    std::optional<std::string> ArchiveError() const;
    // Closes the archive that is open and opens the one the settings name
    // (index in "<data folder>/dizin"), learning its id, logging what the
    // start-up found and repairing a damaged index. Nothing when the open
    // failed: ArchiveError then says why.
    std::optional<archive::StartupReport> OpenArchive();
    // The next job number: from the LAN when numbering runs there, else (and
    // when the LAN cannot answer) from the local index.
    // InvalidOperationError without an open archive.
    archive::JobNumber ReserveNumber();
    // A request that the job mover makes a pass now; any thread may raise it.
    archive::MoverWake WakeMover;

    // The job mover's last status; nothing before the first and after the
    // link was lost.
    std::optional<archive::MoverStatus> MoverStatus() const;
    // How starting the mover went: empty until tried, then "çalışıyordu",
    // "başlatıldı", "Mostrel bulunamadı" or "başlatılamadı: <message>".
    std::string MoverLaunch() const;
    // Raised on a worker thread when the mover's status changes and when its
    // program is missing. Set before StartMoverWatch.
    std::function<void()> MoverChanged;
    // Follows the job mover (passing on wake requests) and, when it has not
    // reported within MoverGraceMs, starts "velmaro-mostrel" from the program
    // folder (this program's own folder by default). Returns at once.
    void StartMoverWatch();
    void StartMoverWatch(const std::filesystem::path& programFolder);
    static constexpr int MoverGraceMs = 2500;
    static constexpr std::string_view MoverProgram = "velmaro-mostrel";

    // LAN job numbering; null when off or not started.
    std::shared_ptr<LanService> Lan() const;
    std::string LanText() const;
    // Starts LAN numbering, or records in LanText why not.
    void StartLan();

private:
    void LaunchMover(const std::filesystem::path& programFolder, std::stop_token stop);
    void SetMoverLaunch(std::string text);
    // Makes the day's index backup and adds the archive's unindexed job folders on
    // a thread of its own, then logs the start-up line.
    void BackUpAndRescanInBackground(std::shared_ptr<archive::JobArchive> opened, archive::StartupReport report);

    mutable std::mutex archiveLock_;  // guards the members below
    std::shared_ptr<archive::JobArchive> archive_;
    std::optional<std::string> archiveError_;
    std::optional<archive::MoverStatus> moverStatus_;
    std::string moverLaunch_;
    std::shared_ptr<LanService> lan_;
    std::string lanText_;
    std::condition_variable_any moverReported_;
    std::mutex rescanLock_;  // guards rescan_
    // Declared last: stopped and joined first, while what they use still exists.
    std::jthread rescan_;
    std::jthread moverWatch_;
    std::jthread moverStart_;
};

}  // namespace velmaro::app
