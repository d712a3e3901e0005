#pragma once

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <vector>

#include "app/services/AppArgs.h"
#include "app/services/AppSettings.h"
#include "app/services/PackageCatalog.h"
#include "archive/JobArchive.h"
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
    explicit AppServices(AppArgs args);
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

    // The job archive and job numbers. The archive is opened on a worker once
    // the window is there; until then, and after a failed open, it is none and
    // ArchiveError says why.
    std::unique_ptr<archive::JobArchive> Archive;
    std::optional<std::string> ArchiveError;
    // Set after an output so that the mover watch asks for an immediate pass.
    std::atomic<bool> WakeMover{false};
    std::optional<archive::StartupReport> OpenArchive();
    // InvalidOperationError with ArchiveError, or "arşiv açık değil", without an archive.
    archive::JobNumber ReserveNumber();

    // The one image processor: worker threads for the processor count clamped
    // to 2..4, the models of the model folder, and the sessions of the models
    // every photo needs opened ahead, each only when its file is there.
    static std::shared_ptr<pipeline::Processor> CreateProcessor();
    static int32_t ProcessorThreads(int32_t logicalProcessors);

    // The one instance, set once by the start-up.
    static AppServices& Current();
    static void SetCurrent(std::unique_ptr<AppServices> services);
    // Ends the instance (waiting for its workers) before the process exits.
    static void Shutdown();
};

}  // namespace velmaro::app
