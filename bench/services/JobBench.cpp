// One customer job from opening to its PDF, as the workflow runs it: the job is
// opened (number reserved, folder made, the frame copied verified), processed
// for the package "biyo4", and filed as a PDF sheet. The frame is a 24-megapixel
// JPEG of grace_hopper.jpg enlarged onto a grey backdrop; the networks are the
// model folder's real ones when tools/fetch-models.py has written them, else the
// generated stand-ins (which find no face there, so the job ends at processing).
// Counters give each stage in milliseconds: open, process, output_pdf.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/services/AppServices.h"
#include "app/services/JobService.h"
#include "base/Stopwatch.h"
#include "support/Portrait24MP.h"
#include "tests/support/ModelFolders.h"
#include "tests/support/TempDir.h"

namespace {

using namespace velmaro;
using namespace velmaro::app;
namespace fs = std::filesystem;

// The model folder with the real networks a job needs, else the stand-ins.
fs::path ModelFolder(velmaro::testing::ModelFolder& standins) {
    const fs::path real = models::ModelStore::DefaultDirectory();
    const ModelManifest manifest = ModelManifest::LoadEmbedded();
    for (const char* id : {"yunet", "face-landmarker", "modnet-int8"}) {
        if (!fs::exists(real / static_cast<const std::string&>(manifest.Get(id).File))) {
            standins.PutStandins();
            return standins.Path();
        }
    }
    return real;
}

void BM_JobOpenToPdf(benchmark::State& state) {
    static velmaro::testing::ModelFolder standins;
    static const fs::path models = ModelFolder(standins);
    velmaro::testing::TempDir home;
    setenv("VELMARO_HOME", (home.Path() / "data").c_str(), 1);
    setenv("VELMARO_MODELS", models.c_str(), 1);
    setenv("HOME", home.Path().c_str(), 1);
    const fs::path frame = home.Path() / "kart" / "DCIM" / "IMG_0001.jpg";
    fs::create_directories(frame.parent_path());
    {
        const std::vector<uint8_t> bytes = bench::Portrait24MPJpegBytes();
        std::ofstream(frame, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const bool real = models != standins.Path();
    AppServices::SetCurrent(
        std::make_unique<AppServices>(AppArgs{}, real ? ModelManifest::LoadEmbedded() : standins.Manifest()));
    AppServices& services = AppServices::Current();
    services.OpenArchive();
    services.Processor.get();  // the models are opened at start-up, before any job
    const PackageDef package = services.Packages.Packages().front();
    JobService jobs(services);

    double open = 0, process = 0, output = 0;
    for (auto _ : state) {
        Stopwatch watch;
        JobContext job = jobs.Open(package, 1, frame.string(), std::nullopt, std::nullopt);
        open += watch.LapMs();
        jobs.Process(job, nullptr);
        process += watch.LapMs();
        if (job.Error) {
            state.SkipWithError(job.Error->c_str());
            break;
        }
        watch.Restart();
        benchmark::DoNotOptimize(
            jobs.Output(job, OutputKind::Pdf, std::nullopt, std::nullopt, std::nullopt, true, true));
        output += watch.ElapsedMs();
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["open_ms"] = open / n;
    state.counters["process_ms"] = process / n;
    state.counters["output_pdf_ms"] = output / n;
    AppServices::Shutdown();
}
BENCHMARK(BM_JobOpenToPdf)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
