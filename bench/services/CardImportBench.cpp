// A card of 10, 40 and 100 frames from insert to every frame scored, as the workflow runs it:
// the hot folder's DCIM appears, one watcher poll reports it, the frames are
// listed and an import session shows, analyses and scores them all. The frames
// are 24-megapixel JPEGs of grace_hopper.jpg enlarged onto a grey backdrop; the
// networks are the model folder's real ones when tools/fetch-models.py has
// written them, else the generated stand-ins (which find no face there, so the
// scoring stage is then only detection). Counters give each stage's share in
// milliseconds: poll (insert seen), list, first frame shown, all shown, all scored;
// full decodes per frame (above 1 when a decode was dropped for memory and redone);
// and the process's peak memory during the card above what it held before it, which
// must stay flat in the number of frames. The run ends with one line per card size:
//
//   peak-memory card-<frames> <MB above the memory before the card> MB

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include "app/services/CardWatcher.h"
#include "app/services/ImportSession.h"
#include "support/Portrait24MP.h"
#include "support/ProcessMemory.h"
#include "tests/support/ModelFolders.h"
#include "tests/support/TempDir.h"

namespace {

using namespace velmaro;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::map<int, double>& PeakAboveStartMb() {
    static std::map<int, double> peaks;
    return peaks;
}
// The model folder with real networks when all three are there, else the stand-ins.
struct Models {
    fs::path Folder;
    bool Real = false;
    velmaro::testing::ModelFolder Standins;

    Models() {
        const fs::path real = models::ModelStore::DefaultDirectory();
        const ModelManifest manifest = ModelManifest::LoadEmbedded();
        Real = true;
        for (const char* id : {"yunet", "face-landmarker", "sface"})
            Real = Real && fs::exists(real / static_cast<const std::string&>(manifest.Get(id).File));
        if (Real) {
            Folder = real;
        } else {
            Standins.PutStandins();
            Folder = Standins.Path();
        }
    }
};

double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void BM_CardInsertToAllScored(benchmark::State& state) {
    const auto frameCount = static_cast<int>(state.range(0));
    static Models models;
    static const std::vector<uint8_t> frame = bench::Portrait24MPJpegBytes();
    // Opened ahead, as the program's start-up does: no iteration pays for a model load.
    auto processor =
        std::make_shared<pipeline::Processor>(models::ModelStore(models.Folder, models.Real ? ModelManifest::LoadEmbedded() : models.Standins.Manifest()),
                                              4);
    for (const char* id : {"yunet", "face-landmarker", "sface"})
        processor->Pool().Get(id);

    std::atomic<int> decodes{0};
    auto countingLoader = [&decodes](const std::string& path, const import::ImportOptions& options) {
        ++decodes;
        return import::ImportQueue::DefaultLoader()(path, options);
    };

    double poll = 0, list = 0, firstShown = 0, allShown = 0, allScored = 0, peakAbove = 0;
    for (auto _ : state) {
        state.PauseTiming();
        velmaro::testing::TempDir hot;
        const fs::path staged = hot / "staged";
        for (int i = 0; i < frameCount; ++i) {
            const fs::path path = staged / "100CANON" / ("IMG_" + std::to_string(1000 + i) + ".JPG");
            fs::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
        }
        std::optional<app::CardSource> inserted;
        app::CardWatcher watcher(hot.Path().string(), {[&](const app::CardSource& s) { inserted = s; }, nullptr},
                                 [] { return std::vector<platform::RemovableVolume>{}; },
                                 {std::chrono::hours(1), std::chrono::hours(1)});
        const double before = bench::StatusMb("VmRSS");
        bench::ResetPeakMemory();
        state.ResumeTiming();

        const Clock::time_point start = Clock::now();
        fs::rename(staged, hot / "DCIM");
        watcher.Poll();
        const Clock::time_point polled = Clock::now();
        const std::vector<app::CardFrame> frames = app::CardWatcher::ListFrames(inserted.value().ScanDir);
        const Clock::time_point listed = Clock::now();

        std::mutex mutex;
        std::condition_variable done;
        int shown = 0;
        bool all = false;
        Clock::time_point first, lastShown, scored;
        app::ImportSession session(frames, processor,
                                   {[&](const std::shared_ptr<app::FrameData>&, app::FrameEvent e) {
                                        if (e != app::FrameEvent::Shown) return;
                                        std::lock_guard lock(mutex);
                                        if (shown++ == 0) first = Clock::now();
                                        lastShown = Clock::now();
                                    },
                                    [&] {
                                        std::lock_guard lock(mutex);
                                        scored = Clock::now();
                                        all = true;
                                        done.notify_all();
                                    }},
                                   countingLoader);
        session.Start();
        {
            std::unique_lock lock(mutex);
            done.wait(lock, [&] { return all; });
        }
        state.PauseTiming();
        peakAbove = std::max(peakAbove, bench::StatusMb("VmHWM") - before);
        poll += Ms(start, polled);
        list += Ms(polled, listed);
        firstShown += Ms(listed, first);
        allShown += Ms(listed, lastShown);
        allScored += Ms(start, scored);
        session.Dispose();
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["poll_ms"] = poll / n;
    state.counters["list_ms"] = list / n;
    state.counters["first_shown_ms"] = firstShown / n;
    state.counters["all_shown_ms"] = allShown / n;
    state.counters["all_scored_ms"] = allScored / n;
    state.counters["real_networks"] = models.Real ? 1 : 0;
    state.counters["frames"] = frameCount;
    state.counters["decodes_per_frame"] = decodes.load() / (n * frameCount);
    state.counters["peak_above_start_mb"] = peakAbove;
    PeakAboveStartMb()[frameCount] = peakAbove;
}
BENCHMARK(BM_CardInsertToAllScored)->Arg(10)->Arg(40)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [frames, mb] : PeakAboveStartMb())
        std::printf("peak-memory card-%d %.0f MB\n", frames, mb);
    return 0;
}
