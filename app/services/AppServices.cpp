/*
 * Builds the program's long-lived services and holds the single instance of them. The constructor
 * loads specifications, settings and packages on the calling thread, then starts two tasks, one
 * for the image processor and one for the printer list. CreateProcessor opens the common models in
 * parallel and asks ModelProblem whether it may log a ready line. SetCurrent must come before
 * Current, and Shutdown destroys the instance, which waits for both tasks.
 */
#include "app/services/AppServices.h"

#include <algorithm>
#include <cmath>
#include <future>

#include "app/common/Log.h"
#include "app/services/SystemTexts.h"
#include "archive/VelmaroPaths.h"
#include "base/Errors.h"
#include "base/Stopwatch.h"
#include "core/models/ModelStore.h"
#include "platform/MachineResources.h"

namespace velmaro::app {
namespace {

// The models every photo needs, opened ahead (the log names them in this order).
constexpr const char* PreopenedModels[] = {"yunet", "face-landmarker", "sface", "modnet-int8"};

// A function-local static, so the holder exists at its first use whatever the initialisation order
// of other files. No lock guards the pointer; set it before other threads call Current.
std::unique_ptr<AppServices>& Instance() {
    static std::unique_ptr<AppServices> instance;
    return instance;
}

AppSettings SettingsFor(const AppArgs& args) {
    AppSettings settings = AppSettings::Load(archive::VelmaroPaths::Create());
    if (args.Archive) settings.ArchiveRoot = *args.Archive;
    return settings;
}

// Whole milliseconds, cut as the log lines of start-up show them.
int64_t WholeMs(const Stopwatch& watch) {
    return static_cast<int64_t>(watch.ElapsedMs());
}

// A std::exception from the backend becomes an empty list, so users of Printers cannot tell a
// failed listing from a machine without printers.
std::vector<print::PrinterInfo> ListPrinters(print::IPrintBackend& backend) {
    try {
        return backend.ListPrinters();
    } catch (const std::exception& error) {
        Log::Write(std::string("yazıcı listesi alınamadı: ") + error.what());
        return {};
    }
}

// A task whose failure nobody collected is logged, never lost.
template <typename T>
void LogUnobserved(const std::shared_future<T>& task) {
    if (!task.valid()) return;
    try {
        // Waits for the task to finish. A shared_future rethrows on each get, so a failure that a
        // user already met is logged here as well.
        task.get();
    } catch (const std::exception& error) {
        Log::Write(std::string("gözlenmemiş görev hatası: ") + error.what());
    }
}

}  // namespace

// Members are initialised in their declaration order in the class, not in the order written here.
// Settings reads the member Args because the parameter has been moved from by then, and Packages
// needs Specs. The printer task holds only a raw pointer to the backend, which the destructor
// keeps alive by waiting.
AppServices::AppServices(AppArgs args, ModelManifest models)
    : Specs(std::make_shared<const SpecDb>(SpecDb::LoadEmbedded())), PrintBackend(print::PrintBackends::ForCurrentOs()),
      Args(std::move(args)), Settings(SettingsFor(Args)), Packages(PackageCatalog::Load(Specs)),
      Processor(std::async(std::launch::async, &AppServices::CreateProcessor, std::move(models)).share()),
      Printers(
          std::async(std::launch::async, [backend = PrintBackend.get()] { return ListPrinters(*backend); }).share()) {}

AppServices::~AppServices() {
    LogUnobserved(Processor);
    LogUnobserved(Printers);
}

int32_t AppServices::ProcessorThreads(int32_t logicalProcessors) {
    // One logical processor still gives 2 threads, 3 give 3, and 16 give 4.
    return std::clamp(logicalProcessors, 2, 4);
}

std::shared_ptr<pipeline::Processor> AppServices::CreateProcessor(ModelManifest models) {
    const Stopwatch watch;
    const int32_t threads = ProcessorThreads(platform::LogicalProcessorCount());
    models::ModelStore store(models::ModelStore::DefaultDirectory(), std::move(models));
    auto processor = std::make_shared<pipeline::Processor>(store, threads);
    // Opened side by side: each opening mostly waits on its own file's digest and
    // graph optimisation, and a card cannot open before all of them are ready.
    std::vector<std::pair<std::string, std::future<int64_t>>> openings;
    // A model whose file is absent, or cannot be checked, is skipped here without a message;
    // ModelProblem decides whether that matters.
    for (const char* id : PreopenedModels) {
        std::error_code code;
        if (!std::filesystem::exists(store.PathOf(id), code)) continue;
        // The task borrows the local processor by reference. That holds because openings is
        // declared later and so destroyed first, and futures from std::async wait in their
        // destructors.
        openings.emplace_back(id, std::async(std::launch::async, [&processor, id] {
                                  const Stopwatch opening;
                                  processor->Pool().Get(id);
                                  return WholeMs(opening);
                              }));
    }
    std::string opened;
    for (auto& [id, opening] : openings) {
        try {
            // get() throws before anything is appended, so a failed model leaves no trace in the
            // list. Two successes read like "yunet=120 sface=80".
            opened += (opened.empty() ? "" : " ") + id + "=" + std::to_string(opening.get());
        } catch (const std::exception& error) {
            Log::Write("model " + id + " açılamadı: " + error.what());
        }
    }
    // Ready only when every model the photos need is there and opened; otherwise the
    // model problem is reported ("model hatası") and a ready line would contradict it.
    if (!ModelProblem(processor->Pool()))
        Log::Write("modeller hazır " + std::to_string(WholeMs(watch)) + " ms (" + opened + "); iş parçacığı " +
                   std::to_string(threads));
    return processor;
}

// Goes through the manifest in its order and gathers two lists. An absent file counts only for a
// required model, but a present one that fails to open also counts when it is an optional model
// from PreopenedModels. Required models outside that list may be opened for the first time here,
// so the call can take a while.
std::optional<std::string> AppServices::ModelProblem(models::OrtPool& pool) {
    std::string missing;
    std::string refused;
    for (const ModelEntry& entry : pool.Store().Manifest.Models) {
        const std::string& id = entry.Id;
        const bool preopened = std::ranges::find(PreopenedModels, id) != std::end(PreopenedModels);
        std::error_code code;
        if (!std::filesystem::exists(pool.Store().PathOf(id), code)) {
            if (entry.Required) missing += (missing.empty() ? "" : ", ") + id;
            continue;
        }
        if (!entry.Required && !preopened) continue;
        try {
            pool.Get(id);  // already opened ahead: the remembered session or failure
        } catch (const std::exception& error) {
            refused += (refused.empty() ? "" : "; ") + id + " açılamadı: " + SystemTexts::Clause(error.what());
        }
    }
    std::string problem;
    // Absent models come first, then the refused ones after "; ", so one text can carry both
    // problems.
    if (!missing.empty())
        problem = "modeller eksik: " + missing + " (aranan klasör: " + pool.Store().Directory.string() + ")";
    if (!refused.empty()) problem += (problem.empty() ? "" : "; ") + refused;
    if (problem.empty()) return std::nullopt;
    return problem;
}

AppServices& AppServices::Current() {
    if (!Instance()) throw InvalidOperationError("hizmetler henüz kurulmadı");
    return *Instance();
}

void AppServices::SetCurrent(std::unique_ptr<AppServices> services) {
    // Refuses to replace a living instance, since references handed out by Current would dangle.
    // After Shutdown a new one may be set.
    if (Instance()) throw InvalidOperationError("hizmetler zaten kuruldu");
    Instance() = std::move(services);
}

void AppServices::Shutdown() {
    // reset() clears the pointer before running the destructor, so Current throws while the
    // services are being torn down. Without an instance this does nothing.
    Instance().reset();
}

}  // namespace velmaro::app
