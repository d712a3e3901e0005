// A card of 24-megapixel frames from insert to every frame scored, as the workflow
// runs it, and the same card against its floor.
//
// The frames are made at run time from the real photos beside the repository
// (../shared/photos, else grace_hopper.jpg): each photo enlarged onto a grey
// 4000 x 6000 backdrop and written as a JPEG of quality 92; the card cycles
// through them. The networks are the model folder's real ones when
// tools/fetch-models.py has written them, else the generated stand-ins (which find
// no face there, so the scoring stage is then only detection).
//
// BM_CardInsertToAllScored, 10, 40 and 100 frames: the hot folder's DCIM appears,
// one watcher poll reports it, the frames are listed and an import session shows,
// analyses and scores them all. Counters give each stage's share in milliseconds
// (poll, list, first frame shown, all shown, all scored), the full decodes per
// frame (1 when nothing decoded ahead was dropped and redone), the milliseconds
// one full decode takes and the decode threads, and the process's peak memory
// during the card above what it held before it (its heap trimmed first; every
// thread allocates from the one heap, as in the program). That peak holds the display
// bitmaps every frame keeps for the interface (display_mb, growing with the
// card by design); the rest must stay flat in the number of frames.
//
// BM_Card40VsFloor: 40 frames from the session's start to all scored, on the
// program's own path (ImportSession: its decode queue and its analysis thread),
// against the floor of the same card with the same threads: every frame read and
// decoded at a quarter of its size by the decoder's own scaling on as many
// threads as the decode queue has, at its lowered priority, beside one thread
// that runs the networks of each frame on the same sessions (detector once, face
// mesh three times: the upright check and two passes; identity embedding once),
// pairs in alternating order, timed by the wall clock and by the process's
// processor time. The run ends with
//
//   peak-memory card-<frames> <MB above the memory before the card> MB
//   ratio card-40-vs-floor <median of ours / floor>
//   ratio card-40-vs-floor-cpu <median of the same by the process's processor time>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "app/services/CardWatcher.h"
#include "app/services/ImportSession.h"
#include "core/analyze/FaceLandmarker.h"
#include "core/analyze/SFaceEmbedder.h"
#include "core/analyze/YuNetDetector.h"
#include "core/compose/JpegEncoder.h"
#include "core/imaging/Img.h"
#include "core/import/Importer.h"
#include "core/import/JpegCodec.h"
#include "core/models/ModelRun.h"
#include "platform/CurrentThread.h"
#include "support/ProcessMemory.h"
#include "support/SideBySide.h"
#include "tests/support/ModelFolders.h"
#include "tests/support/TempDir.h"

namespace {

using namespace velmaro;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int32_t FrameWidth = 4000;
constexpr int32_t FrameHeight = 6000;
constexpr int32_t FloorEighths = 2;  // a quarter of each side

std::map<int, double>& PeakAboveStartMb() {
    static std::map<int, double> peaks;
    return peaks;
}

// A photo enlarged to fill most of a grey 24-megapixel frame, as a camera JPEG.
std::vector<uint8_t> Frame24MP(const fs::path& photo) {
    const imaging::SourceImage source = imports::Importer::Load(photo).Image;
    const double scale = std::min(3600.0 / source.Width(), 5000.0 / source.Height());
    const int32_t w = static_cast<int32_t>(source.Width() * scale), h = static_cast<int32_t>(source.Height() * scale);
    const imaging::Rgb large = imaging::Img::ResizeRgb(source.Downscale(source.Width()), w, h);
    imaging::Bitmap bitmap{FrameWidth, FrameHeight,
                           std::vector<uint8_t>(static_cast<size_t>(FrameWidth) * FrameHeight * 4, 128)};
    const int32_t left = (FrameWidth - w) / 2, top = (FrameHeight - h) / 2;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const size_t s = static_cast<size_t>(y) * w + x;
            uint8_t* p = &bitmap.Pixels[(static_cast<size_t>(y + top) * FrameWidth + x + left) * 4];
            p[0] = imaging::Rgb::B8(large.R[s]);
            p[1] = imaging::Rgb::B8(large.G[s]);
            p[2] = imaging::Rgb::B8(large.B[s]);
        }
    }
    return compose::JpegEncoder::Encode(bitmap, 300, 92);
}

// The frames a card cycles through: one per real photo of a single person.
const std::vector<std::vector<uint8_t>>& CardFrames() {
    static const std::vector<std::vector<uint8_t>> frames = [] {
        const fs::path shared = velmaro::testing::SharedPhotos();
        std::vector<std::vector<uint8_t>> made;
        for (const char* name : {"meds-S001-02.jpg", "pexels-3780866.jpg", "meds-S001-03.jpg", "pexels-7142955.jpg"}) {
            if (fs::exists(shared / name)) made.push_back(Frame24MP(shared / name));
        }
        if (made.empty()) made.push_back(Frame24MP("/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg"));
        return made;
    }();
    return frames;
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

    // As the program's start-up makes it: four threads, the sessions opened ahead so
    // that no run pays for a model load.
    std::shared_ptr<pipeline::Processor> Processor() const {
        auto processor = std::make_shared<pipeline::Processor>(
            models::ModelStore(Folder, Real ? ModelManifest::LoadEmbedded() : Standins.Manifest()), 4);
        for (const char* id : {"yunet", "face-landmarker", "sface"})
            processor->Pool().Get(id);
        return processor;
    }
};

Models& SharedModels() {
    static Models models;
    return models;
}

// A card's folder of frames written from CardFrames() in turn.
std::vector<fs::path> WriteCard(const fs::path& folder, int frameCount) {
    std::vector<fs::path> paths;
    const auto& frames = CardFrames();
    for (int i = 0; i < frameCount; ++i) {
        const auto& frame = frames[static_cast<size_t>(i) % frames.size()];
        const fs::path path = folder / "100CANON" / ("IMG_" + std::to_string(1000 + i) + ".JPG");
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
        paths.push_back(path);
    }
    return paths;
}

double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// What one run of an import session over a card saw.
struct CardRun {
    Clock::time_point FirstShown, LastShown, Scored;
    int Faces = 0;
    double DisplayMb = 0;  // of the display bitmaps the frames keep
};

// Runs an import session over the frames from Start to AllScored.
CardRun RunSession(const std::vector<app::CardFrame>& frames, const std::shared_ptr<pipeline::Processor>& processor,
                   const imports::ImportQueue::Loader& loader) {
    std::mutex mutex;
    std::condition_variable done;
    int shown = 0;
    bool all = false;
    CardRun run;
    app::ImportSession session(frames, processor,
                               {[&](const std::shared_ptr<app::FrameData>&, app::FrameEvent e) {
                                    if (e != app::FrameEvent::Shown) return;
                                    std::lock_guard lock(mutex);
                                    if (shown++ == 0) run.FirstShown = Clock::now();
                                    run.LastShown = Clock::now();
                                },
                                [&] {
                                    std::lock_guard lock(mutex);
                                    run.Scored = Clock::now();
                                    all = true;
                                    done.notify_all();
                                }},
                               loader);
    session.Start();
    {
        std::unique_lock lock(mutex);
        done.wait(lock, [&] { return all; });
    }
    for (const auto& [path, frame] : session.Frames()) {
        const app::FrameState frameState = frame->State();
        run.Faces += frameState.Score ? 1 : 0;
        if (frameState.Display) run.DisplayMb += static_cast<double>(frameState.Display->Pixels.size()) / (1 << 20);
    }
    session.Dispose();
    return run;
}

void BM_CardInsertToAllScored(benchmark::State& state) {
    const auto frameCount = static_cast<int>(state.range(0));
    const Models& models = SharedModels();
    const auto processor = models.Processor();

    std::atomic<int> decodes{0};
    std::atomic<int64_t> decodeMicroseconds{0};
    auto countingLoader = [&](const std::string& path, const imports::ImportOptions& options) {
        ++decodes;
        const Clock::time_point start = Clock::now();
        imports::ImportResult result = imports::ImportQueue::DefaultLoader()(path, options);
        decodeMicroseconds += std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
        return result;
    };

    double poll = 0, list = 0, firstShown = 0, allShown = 0, allScored = 0, peakAbove = 0, displayMb = 0;
    int faces = 0;
    for (auto _ : state) {
        state.PauseTiming();
        velmaro::testing::TempDir hot;
        const fs::path staged = hot / "staged";
        WriteCard(staged, frameCount);
        std::optional<app::CardSource> inserted;
        app::CardWatcher watcher(hot.Path().string(), {[&](const app::CardSource& s) { inserted = s; }, nullptr},
                                 [] { return std::vector<platform::RemovableVolume>{}; },
                                 {std::chrono::hours(1), std::chrono::hours(1)});
        malloc_trim(0);  // what the set-up and earlier cards freed is not counted as held before the card
        const double before = bench::StatusMb("VmRSS");
        bench::ResetPeakMemory();
        state.ResumeTiming();

        const Clock::time_point start = Clock::now();
        fs::rename(staged, hot / "DCIM");
        watcher.Poll();
        const Clock::time_point polled = Clock::now();
        const std::vector<app::CardFrame> frames = app::CardWatcher::ListFrames(inserted.value().ScanDir);
        const Clock::time_point listed = Clock::now();
        const CardRun run = RunSession(frames, processor, countingLoader);
        state.PauseTiming();
        peakAbove = std::max(peakAbove, bench::StatusMb("VmHWM") - before);
        poll += Ms(start, polled);
        list += Ms(polled, listed);
        firstShown += Ms(listed, run.FirstShown);
        allShown += Ms(listed, run.LastShown);
        allScored += Ms(start, run.Scored);
        faces = run.Faces;
        displayMb = run.DisplayMb;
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
    state.counters["frames_scored"] = faces;
    state.counters["decodes_per_frame"] = decodes.load() / (n * frameCount);
    state.counters["decode_ms"] = static_cast<double>(decodeMicroseconds.load()) / 1e3 / std::max(1, decodes.load());
    state.counters["decode_threads"] = imports::ImportQueue::RecommendedConcurrency();
    state.counters["peak_above_start_mb"] = peakAbove;
    state.counters["display_mb"] = displayMb;
    PeakAboveStartMb()[frameCount] = peakAbove;
}
BENCHMARK(BM_CardInsertToAllScored)->Arg(10)->Arg(40)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);

// The floor's networks for one frame with a face, on the program's sessions.
class FrameNetworks {
public:
    explicit FrameNetworks(models::OrtPool& pool) : pool_(pool) {}

    void Run() {
        Infer("yunet", {1, 3, analyze::YuNetDetector::InputSide, analyze::YuNetDetector::InputSide});
        for (int pass = 0; pass < 3; ++pass)
            Infer("face-landmarker", {1, analyze::FaceLandmarker::CropSide, analyze::FaceLandmarker::CropSide, 3});
        Infer("sface", {1, 3, analyze::SFaceEmbedder::CropSide, analyze::SFaceEmbedder::CropSide});
    }

private:
    void Infer(const std::string& id, const std::vector<int64_t>& shape) {
        std::vector<float>& tensor = tensors_[id];
        if (tensor.empty()) tensor.assign(static_cast<size_t>(shape[1] * shape[2] * shape[3]), 0.5f);
        pool_.Run(id, [&](Ort::Session& session) {
            const std::optional<std::string> input = id == "yunet" ? std::optional<std::string>("input") : std::nullopt;
            benchmark::DoNotOptimize(models::ModelRun::All(session, input, shape, tensor));
        });
    }

    models::OrtPool& pool_;
    std::map<std::string, std::vector<float>> tensors_;
};

// Every frame read and decoded at a quarter of its size on `threads` threads of
// the decode queue's priority, beside one thread running each frame's networks.
void CardFloor(const std::vector<fs::path>& paths, int32_t threads, FrameNetworks& networks) {
    std::atomic<size_t> next{0};
    std::vector<std::jthread> decoders;
    for (int32_t t = 0; t < threads; ++t) {
        decoders.emplace_back([&] {
            platform::LowerCurrentThreadPriority();
            for (size_t i = next++; i < paths.size(); i = next++) {
                std::ifstream in(paths[i], std::ios::binary);
                const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                                 std::istreambuf_iterator<char>());
                benchmark::DoNotOptimize(imports::JpegCodec::Decode(bytes, FloorEighths));
            }
        });
    }
    for (size_t i = 0; i < paths.size(); ++i)
        networks.Run();
}

void BM_Card40VsFloor(benchmark::State& state) {
    constexpr int FrameCount = 40;
    const Models& models = SharedModels();
    const auto processor = models.Processor();
    velmaro::testing::TempDir card;
    const std::vector<fs::path> paths = WriteCard(card.Path(), FrameCount);
    std::vector<app::CardFrame> frames = app::CardWatcher::ListFrames(card.Path().string());
    FrameNetworks networks(processor->Pool());
    const int32_t decodeThreads = imports::ImportQueue::RecommendedConcurrency();
    int faces = 0;
    bench::SideBySideWithCpu(
        state, "card-40-vs-floor",
        [&] {
            return bench::ClocksOf(
                [&] { faces = RunSession(frames, processor, imports::ImportQueue::DefaultLoader()).Faces; });
        },
        [&] { return bench::ClocksOf([&] { CardFloor(paths, decodeThreads, networks); }); });
    state.counters["decode_threads"] = decodeThreads;
    state.counters["frames_scored"] = faces;
    state.counters["real_networks"] = models.Real ? 1 : 0;
}
BENCHMARK(BM_Card40VsFloor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    // As the program's own main does: every thread allocates from the one tuned heap.
    velmaro::pipeline::Processor::ShareOneHeapAcrossThreads();
    if (!velmaro::bench::RunBenchmarks(argc, argv)) return 1;
    for (const auto& [frames, mb] : PeakAboveStartMb())
        std::printf("peak-memory card-%d %.0f MB\n", frames, mb);
    bench::PrintRatios();
    return 0;
}
