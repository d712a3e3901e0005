// One 24-megapixel photo processed end to end on the program's own thread path,
// against its floor. The photo is a real one (a level frontal mugshot of the
// shared photos, enlarged to 4000 x 6000 and written as a JPEG at run time),
// processed for two specifications: decode, analysis, warp, development,
// portrait matte, retouch, master PNG, composition and JPEGs, recipe. The real
// detector, landmarker and portrait matte network are used when this machine has
// them (stand-ins otherwise); the heavy networks stay off, as by default.
//
// The program processes on a pool thread, never on the main thread, with the heap
// shared by all threads (set first in main) and four row workers and intra-op
// threads: so does this benchmark, on one long-lived worker thread.
//
// The floor is what no processing of the photo can do without, on the same worker
// and the same sessions: libjpeg-turbo decoding the file at the scale the
// processing decoded it, and each network's inference alone on a tensor of the
// size the processing feeds it, as often as it runs for this photo (detector
// once on its 640-pixel square; landmarker three times on its 256-pixel crop: once
// on the preview to confirm the photo is upright, twice on the frame; portrait
// matte once at the master's 512-pixel size). Pairs alternate which side runs
// first. After the first photo of the process (reported on its own: it pays for
// first touches), the output ends with
//
//   ratio pipeline-24mp-vs-floor <median of the pairs, wall clock>
//   ratio pipeline-24mp-vs-floor-cpu <the same by processor time of all threads>
//   ratio pipeline-24mp-peak-memory-vs-frame <peak resident memory above the
//         memory before the first photo, over the decoded frame: 4000 x 6000 x 4 bytes>
//
// and a line with the stage split (median milliseconds per photo).

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "base/WholeFile.h"
#include "core/analyze/FaceLandmarker.h"
#include "core/analyze/YuNetDetector.h"
#include "core/matte/MatteNetworks.h"
#include "core/models/ModelRun.h"
#include "core/pipeline/Processor.h"
#include "support/LibjpegDecode.h"
#include "support/ProcessMemory.h"
#include "support/RealPortrait24MP.h"
#include "support/SideBySide.h"
#include "tests/support/ModelFolders.h"
#include "tests/support/TempDir.h"

namespace {

using namespace velmaro;
namespace fs = std::filesystem;

constexpr int32_t Threads = 4;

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
        Processor =
            std::make_unique<pipeline::Processor>(models::ModelStore(Folder.Path(), Folder.Manifest()), Threads);
        for (const char* id : {"yunet", "face-landmarker", "modnet-int8"})
            Processor->Pool().Get(id);
        const std::vector<uint8_t> jpeg = bench::RealPortrait24MPJpegBytes();
        Source = Work.Path() / "IMG_4000x6000.jpg";
        WholeFile::Write(Source, std::string(jpeg.begin(), jpeg.end()));
    }
};

// One long-lived thread that runs each task it is given while the caller waits.
class WorkerThread {
public:
    WorkerThread() : thread_([this] { Loop(); }) {}
    ~WorkerThread() {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    void Run(std::function<void()> task) {
        std::unique_lock lock(mutex_);
        task_ = std::move(task);
        changed_.notify_all();
        changed_.wait(lock, [this] { return !task_; });
    }

private:
    void Loop() {
        std::unique_lock lock(mutex_);
        while (true) {
            changed_.wait(lock, [this] { return ending_ || task_; });
            if (!task_) return;
            task_();
            task_ = nullptr;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> task_;
    bool ending_ = false;
    std::thread thread_;
};

// One network's share of the floor: its inference on a tensor of the size the
// processing feeds it, as often as the processing runs it.
struct NetworkRun {
    std::string Id;
    std::optional<std::string> Input;
    std::vector<int64_t> Shape;
    int32_t Times = 1;
    std::vector<float> Tensor;
};

std::vector<NetworkRun> NetworksOf(const std::vector<int32_t>& masterPx) {
    const int32_t detector = analyze::YuNetDetector::InputSide;
    const int32_t crop = analyze::FaceLandmarker::CropSide;
    const auto [pw, ph] = matte::MatteNetworks::PortraitSize(masterPx[0], masterPx[1]);
    std::vector<NetworkRun> runs = {{"yunet", "input", {1, 3, detector, detector}, 1, {}},
                                    {"face-landmarker", std::nullopt, {1, crop, crop, 3}, 3, {}},
                                    {std::string(matte::MatteNetworks::Portrait), std::nullopt, {1, 3, ph, pw}, 1, {}}};
    for (NetworkRun& run : runs) {
        size_t values = 1;
        for (const int64_t extent : run.Shape)
            values *= static_cast<size_t>(extent);
        run.Tensor.assign(values, 0.5f);
    }
    return runs;
}

// The stages of one photo, from the processing's own timings.
const std::vector<std::pair<std::string, std::vector<std::string>>>& StageGroups() {
    static const std::vector<std::pair<std::string, std::vector<std::string>>> groups = {
        {"decode", {"decode"}},
        {"analysis", {"preview", "yunet", "orientation", "landmarks", "metrics"}},
        {"matting", {"matte_"}},
        {"compose", {"master_warp", "develop", "crown", "retouch", "compose_"}},
        {"encode_write", {"master_png", "write_"}}};
    return groups;
}

std::map<std::string, double> StageSplit(const ProcessSummary& summary) {
    std::map<std::string, double> split;
    for (const auto& [stage, ms] : summary.TimingsMs) {
        for (const auto& [group, prefixes] : StageGroups()) {
            for (const std::string& prefix : prefixes) {
                if (stage.rfind(prefix, 0) == 0) split[group] += ms;
            }
        }
    }
    split["total"] = summary.TotalMs;
    return split;
}

constexpr double FrameMb = 4000.0 * 6000.0 * 4.0 / (1024.0 * 1024.0);
double peakVsFrame = 0;
std::string stageLine;

void BM_ProcessOnePhoto24MP(benchmark::State& state) {
    static Setup setup;
    static WorkerThread worker;
    pipeline::ProcessOptions options;
    options.Specs = {"tr-biometric", "schengen-visa"};
    options.OutDir = (setup.Work.Path() / "out").string();
    pipeline::Processor& processor = *setup.Processor;

    malloc_trim(0);  // what the set-up freed is not counted as held before the photos
    const double before = bench::StatusMb("VmRSS");
    bench::ResetPeakMemory();
    ProcessSummary summary;
    auto process = [&] {
        worker.Run([&] { summary = processor.Process(setup.Source, std::nullopt, options).Summary; });
    };
    const bench::Clocks first = bench::ClocksOf(process);
    if (summary.Status.Get() != "ok") {
        state.SkipWithError(("processing ended " + summary.Status.Get()).c_str());
        return;
    }
    std::vector<NetworkRun> networks = NetworksOf(summary.MasterPx.Get());
    const int32_t eighths = summary.SourcePx.Get()[0] * 8 / 4000;
    auto floor = [&] {
        worker.Run([&] {
            bench::LibjpegDecode(setup.Source.string(), static_cast<unsigned>(eighths));
            for (NetworkRun& run : networks) {
                for (int32_t i = 0; i < run.Times; ++i) {
                    processor.Pool().Run(run.Id, [&](Ort::Session& session) {
                        return models::ModelRun::All(session, run.Input, run.Shape, run.Tensor);
                    });
                }
            }
        });
    };

    std::map<std::string, std::vector<double>> stages;
    bench::SideBySideWithCpu(
        state, "pipeline-24mp-vs-floor",
        [&] {
            const bench::Clocks clocks = bench::ClocksOf(process);
            for (const auto& [group, ms] : StageSplit(summary))
                stages[group].push_back(ms);
            return clocks;
        },
        [&] { return bench::ClocksOf(floor); });

    state.counters["first_photo_ms"] = first.WallSeconds * 1e3;
    state.counters["first_photo_cpu_ms"] = first.CpuSeconds * 1e3;
    stageLine = "stages (median ms per photo):";
    for (const auto& [group, values] : stages) {
        const double median = bench::SpreadOf(values).Median;
        state.counters[group + "_ms"] = median;
        stageLine += " " + group + " " + std::to_string(static_cast<int64_t>(median + 0.5));
    }
    stageLine += "; first photo " + std::to_string(static_cast<int64_t>(first.WallSeconds * 1e3 + 0.5)) + " ms";
    state.counters["peak_rss_mb"] = bench::StatusMb("VmHWM");
    peakVsFrame = (bench::StatusMb("VmHWM") - before) / FrameMb;
    state.SetLabel(setup.Label + " | " + summary.Status.Get());
}
BENCHMARK(BM_ProcessOnePhoto24MP)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

}  // namespace

int main(int argc, char** argv) {
    velmaro::pipeline::Processor::ShareOneHeapAcrossThreads();
    if (!velmaro::bench::RunBenchmarks(argc, argv)) return 1;
    std::printf("%s\n", stageLine.c_str());
    velmaro::bench::PrintRatios();
    std::printf("ratio pipeline-24mp-peak-memory-vs-frame %.3f\n", peakVsFrame);
    return 0;
}
