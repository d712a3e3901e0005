// One 24-megapixel portrait (grace_hopper.jpg enlarged to 4000 x 6000 on a grey
// backdrop, written as a JPEG) processed end to end at four threads for two
// specifications: decode, analysis, warp, development, portrait matte, retouch,
// master PNG, composition and JPEGs, recipe. The real detector, landmarker and
// portrait matte network are used when this machine has them (stand-ins
// otherwise); the heavy networks (precise matte, hair refinement) stay off.
// Reports each stage's milliseconds and the process's peak resident memory.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "base/WholeFile.h"
#include "core/pipeline/Processor.h"
#include "support/Portrait24MP.h"
#include "tests/support/ModelFolders.h"
#include "tests/support/TempDir.h"

namespace {

using namespace velmaro;
namespace fs = std::filesystem;

fs::path Portrait24MPJpeg(const fs::path& folder) {
    const std::vector<uint8_t> jpeg = bench::Portrait24MPJpegBytes();
    const fs::path path = folder / "IMG_4000x6000.jpg";
    WholeFile::Write(path, std::string(jpeg.begin(), jpeg.end()));
    return path;
}

// The converted networks of the model folder, when present.
std::optional<fs::path> RealModel(const std::string& relative) {
    std::vector<fs::path> folders;
    if (const char* given = std::getenv("VELMARO_MODELS"); given && *given) folders.emplace_back(given);
    if (const char* home = std::getenv("HOME"); home && *home)
        folders.push_back(fs::path(home) / "lab-data/velmaro/models");
    for (const auto& folder : folders) {
        if (fs::exists(folder / relative)) return folder / relative;
    }
    return std::nullopt;
}

struct Setup {
    velmaro::testing::ModelFolder Folder;
    velmaro::testing::TempDir Work;
    std::unique_ptr<pipeline::Processor> Processor;
    fs::path Source;
    std::string Label = "stand-ins:";

    Setup() {
        Folder.PutStandins();
        auto real = [&](const std::string& id, std::optional<fs::path> file) {
            if (!file) return;
            Folder.Put(id, *file);
            Label += " real " + id;
        };
        real("yunet", velmaro::testing::RealYunet());
        real("face-landmarker", velmaro::testing::RealLandmarker());
        real("modnet-int8", RealModel("modnet/modnet_qdq_pct_cc0.onnx"));
        Processor = std::make_unique<pipeline::Processor>(models::ModelStore(Folder.Path(), Folder.Manifest()), 4);
        for (const char* id : {"yunet", "face-landmarker", "modnet-int8"})
            Processor->Pool().Get(id);
        Source = Portrait24MPJpeg(Work.Path());
    }
};

// The peak resident memory since the last reset, in MB (VmHWM).
double PeakRssMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

// Starts the peak over, so that it shows the processing and not the set-up.
void ResetPeakRss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_ProcessOnePhoto24MP(benchmark::State& state) {
    static Setup setup;
    pipeline::ProcessOptions options;
    options.Specs = {"tr-biometric", "schengen-visa"};
    options.OutDir = (setup.Work.Path() / "out").string();
    std::map<std::string, double> stageMs;
    std::string status;
    ResetPeakRss();
    for (auto _ : state) {
        const pipeline::ProcessResult r = setup.Processor->Process(setup.Source, std::nullopt, options);
        status = r.Summary.Status + (r.Summary.Error ? ": " + *r.Summary.Error : "");
        for (const auto& [stage, ms] : r.Summary.TimingsMs)
            stageMs[stage] += ms;
        stageMs["total"] += r.Summary.TotalMs;
    }
    for (const auto& [stage, ms] : stageMs)
        state.counters[stage + "_ms"] = ms / static_cast<double>(state.iterations());
    state.counters["peak_rss_mb"] = PeakRssMb();
    state.SetLabel(setup.Label + " | " + status);
}
BENCHMARK(BM_ProcessOnePhoto24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
