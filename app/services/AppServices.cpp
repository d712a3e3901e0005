#include "app/services/AppServices.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/services/Log.h"
#include "archive/VelmaroPaths.h"
#include "base/Errors.h"
#include "core/models/ModelStore.h"
#include "platform/MachineResources.h"

namespace velmaro::app {
namespace {

// The models every photo needs, opened ahead in this order.
constexpr const char* PreopenedModels[] = {"yunet", "face-landmarker", "sface", "modnet-int8"};

// A message as one clause of a longer line: without the full stop that ended it
// as a sentence, so the clauses join with "; " and not ".;".
std::string Clause(std::string message) {
    while (!message.empty() && (message.back() == ' ' || message.back() == '\n')) message.pop_back();
    if (message.ends_with('.') && !message.ends_with("..")) message.pop_back();
    return message;
}

std::unique_ptr<AppServices>& Instance() {
    static std::unique_ptr<AppServices> instance;
    return instance;
}

AppSettings SettingsFor(const AppArgs& args) {
    AppSettings settings = AppSettings::Load(archive::VelmaroPaths::Create());
    if (args.Archive) settings.ArchiveRoot = *args.Archive;
    return settings;
}

int64_t ElapsedMs(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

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
        task.get();
    } catch (const std::exception& error) {
        Log::Write(std::string("gözlenmemiş görev hatası: ") + error.what());
    }
}

}  // namespace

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
    return std::clamp(logicalProcessors, 2, 4);
}

std::shared_ptr<pipeline::Processor> AppServices::CreateProcessor(ModelManifest models) {
    const auto started = std::chrono::steady_clock::now();
    const int32_t threads = ProcessorThreads(platform::LogicalProcessorCount());
    models::ModelStore store(models::ModelStore::DefaultDirectory(), std::move(models));
    auto processor = std::make_shared<pipeline::Processor>(store, threads);
    std::string opened;
    for (const char* id : PreopenedModels) {
        try {
            std::error_code code;
            if (!std::filesystem::exists(store.PathOf(id), code)) continue;
            const auto opening = std::chrono::steady_clock::now();
            processor->Pool().Get(id);
            opened += (opened.empty() ? "" : " ") + std::string(id) + "=" + std::to_string(ElapsedMs(opening));
        } catch (const std::exception& error) {
            Log::Write("model " + std::string(id) + " açılamadı: " + error.what());
        }
    }
    Log::Write("modeller hazır " + std::to_string(ElapsedMs(started)) + " ms (" + opened + "); iş parçacığı " +
               std::to_string(threads));
    return processor;
}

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
            refused += (refused.empty() ? "" : "; ") + id + " açılamadı: " + Clause(error.what());
        }
    }
    std::string problem;
    if (!missing.empty()) problem = "modeller eksik: " + missing + " (aranan klasör: " + pool.Store().Directory.string() + ")";
    if (!refused.empty()) problem += (problem.empty() ? "" : "; ") + refused;
    if (problem.empty()) return std::nullopt;
    return problem;
}

AppServices& AppServices::Current() {
    if (!Instance()) throw InvalidOperationError("hizmetler henüz kurulmadı");
    return *Instance();
}

void AppServices::SetCurrent(std::unique_ptr<AppServices> services) {
    if (Instance()) throw InvalidOperationError("hizmetler zaten kuruldu");
    Instance() = std::move(services);
}

void AppServices::Shutdown() {
    Instance().reset();
}

}  // namespace velmaro::app
