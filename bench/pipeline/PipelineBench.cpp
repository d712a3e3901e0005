// One 24-megapixel portrait (grace_hopper.jpg enlarged to 4000 x 6000 on a grey
// backdrop, written as a JPEG) processed end to end at four threads for two
// specifications: decode, analysis, warp, development, portrait matte, retouch,
// master PNG, composition and JPEGs, recipe. The real detector, landmarker and
// portrait matte network are used when this machine has them (stand-ins
// otherwise); the heavy networks (precise matte, hair refinement) stay off.
// The processing runs on a long-lived worker thread, as the program runs it on a
// pool thread (not on the main thread, whose heap behaves otherwise), and main
// makes the heap the program's own: one for all threads.
// Reports each stage's milliseconds, the processor time of the whole process per
// photo (all threads; steadier than the clock on a busy machine) and the
// process's peak resident memory, and ends with the line
//
//   ratio pipeline-24mp-peak-memory-vs-frame <peak above the memory before the
//         first photo, over the decoded frame's 96 MB (4000 x 6000 x 4 bytes)>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "base/WholeFile.h"
#include "core/pipeline/Processor.h"
#include "support/Portrait24MP.h"
#include "support/ProcessMemory.h"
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

// User and system time of every thread of the process so far, in ms.
double ProcessCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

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

constexpr double FrameMb = 4000.0 * 6000.0 * 4.0 / (1024.0 * 1024.0);
double peakVsFrame = 0;

void BM_ProcessOnePhoto24MP(benchmark::State& state) {
    static Setup setup;
    static WorkerThread worker;
    pipeline::ProcessOptions options;
    options.Specs = {"tr-biometric", "schengen-visa"};
    options.OutDir = (setup.Work.Path() / "out").string();
    std::map<std::string, double> stageMs;
    std::string status;
    malloc_trim(0);  // what the set-up freed is not counted as held before the photos
    const double before = bench::StatusMb("VmRSS");
    bench::ResetPeakMemory();
    const double cpuBefore = ProcessCpuMs();
    for (auto _ : state) {
        pipeline::ProcessResult r;
        worker.Run([&] { r = setup.Processor->Process(setup.Source, std::nullopt, options); });
        status = r.Summary.Status + (r.Summary.Error ? ": " + *r.Summary.Error : "");
        for (const auto& [stage, ms] : r.Summary.TimingsMs)
            stageMs[stage] += ms;
        stageMs["total"] += r.Summary.TotalMs;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["cpu_ms"] = (ProcessCpuMs() - cpuBefore) / iterations;
    for (const auto& [stage, ms] : stageMs)
        state.counters[stage + "_ms"] = ms / iterations;
    state.counters["peak_rss_mb"] = bench::StatusMb("VmHWM");
    peakVsFrame = (bench::StatusMb("VmHWM") - before) / FrameMb;
    state.SetLabel(setup.Label + " | " + status);
}
BENCHMARK(BM_ProcessOnePhoto24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    velmaro::pipeline::Processor::ShareOneHeapAcrossThreads();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("ratio pipeline-24mp-peak-memory-vs-frame %.3f\n", peakVsFrame);
    return 0;
}
