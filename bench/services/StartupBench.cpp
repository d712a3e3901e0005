// Start-up with a big archive, up to the card: an archive of 100,000 jobs (the
// archive benchmarks' generated index, each job also with its folder and record
// in the archive tree) and a card of ten frames, run as the program starts:
// the services are made (models opening on their own thread), the archive is
// opened (the window's start-up work, after which cards are watched), then the
// card is opened: its frames listed, the card boundary read, the import session
// made once the models are ready. The rescan of every archived record goes on in
// the background. Counters give milliseconds from the start: archive_open (the
// start-up work done), card_listed (its frames listed and the card boundary
// read), models_ready (the networks opened, on their own thread since the
// start), card_open (the card's frames on screen), first_frame (the
// first frame's picture shown) and rescan_end (the start-up line logged after
// the rescan). Argument 1 starts as the first start of the day (the day's index
// backup is made first), 0 as any later one. The run ends with
//
//   startup card-open-100k-jobs <median ms from start to the card open>
//
// The archive is built once in the temporary folder and reused by later runs
// (a first run spends a minute writing its 100,000 records).

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "app/common/Log.h"
#include "app/services/AppServices.h"
#include "app/services/CardWatcher.h"
#include "app/services/ImportSession.h"
#include "archive/ArchiveRoot.h"
#include "archive/GeneratedIndex.h"
#include "archive/JobTarif.h"
#include "base/Stopwatch.h"
#include "base/WholeFile.h"
#include "support/RealPortrait24MP.h"
#include "support/SideBySide.h"

namespace {

using namespace velmaro;
using namespace velmaro::app;
namespace fs = std::filesystem;

// The data folder (settings and index), the archive tree and the card.
struct Place {
    fs::path Folder = fs::temp_directory_path() / "velmaro-bench-startup";
    fs::path Data() const { return Folder / "veri"; }
    fs::path Root() const { return Folder / "kok"; }
    fs::path Card() const { return Folder / "kart"; }
    fs::path LogFile() const { return Folder / "gunluk.txt"; }
};

// Every generated job as a folder with its record in the archive tree.
void WriteJobFolders(const fs::path& base) {
    bench::Draw draw;
    for (int i = 0; i < bench::GeneratedJobs; ++i) {
        archive::JobTarif tarif = bench::GeneratedJob(i, draw);
        tarif.AddEvent(tarif.State, "iş açıldı");
        const fs::path folder = base / archive::JobArchive::RelFolder(tarif);
        fs::create_directories(folder);
        WholeFile::Write(folder / archive::JobTarif::FileName, tarif.ToJsonBytes());
    }
}

Place Prepare() {
    Place place;
    const fs::path ready = place.Folder / "hazir";
    if (fs::exists(ready)) return place;
    fs::remove_all(place.Folder);
    fs::create_directories(place.Data() / "dizin");
    bench::GenerateIndex(place.Data() / "dizin" / "velmaro.db");
    fs::create_directories(place.Root());
    archive::ArchiveRoot::Init(place.Root(), "K7M");
    WriteJobFolders(place.Root() / archive::ArchiveRoot::BaseName);
    WholeFile::Write(place.Data() / "ayarlar.json",
                     R"({"studio_code":"K7M","archive_root":")" + place.Root().string() + R"("})");
    fs::create_directories(place.Card() / "DCIM");
    const std::vector<uint8_t> frame = bench::RealPortrait24MPJpegBytes();
    for (int i = 1; i <= 10; ++i)
        WholeFile::Write(place.Card() / "DCIM" / ("IMG_000" + std::to_string(i) + ".jpg"),
                         std::string(frame.begin(), frame.end()));
    WholeFile::Write(ready, "");
    return place;
}

bool Logged(const fs::path& log, std::string_view text) {
    return WholeFile::TryRead(log).value_or("").find(text) != std::string::npos;
}

std::vector<double> cardOpenMs;

void BM_StartToCardOpen100kJobs(benchmark::State& state) {
    static const Place place = Prepare();
    setenv("VELMARO_HOME", place.Data().c_str(), 1);
    const bool firstOfDay = state.range(0) != 0;
    std::map<std::string, std::vector<double>> marks;
    for (auto _ : state) {
        if (firstOfDay) fs::remove_all(place.Data() / "dizin" / "yedek");
        fs::remove(place.LogFile());
        const Stopwatch start;
        Log::Open(place.LogFile());
        AppArgs args;
        args.NoLan = true;
        AppServices::SetCurrent(std::make_unique<AppServices>(args));
        AppServices& services = AppServices::Current();
        services.OpenArchive();
        marks["archive_open"].push_back(start.ElapsedMs());

        std::vector<CardFrame> frames = CardWatcher::ListFrames(place.Card());
        benchmark::DoNotOptimize(services.Archive()->GetBoundary("kart"));
        marks["card_listed"].push_back(start.ElapsedMs());
        std::shared_ptr<pipeline::Processor> processor = services.Processor.get();
        marks["models_ready"].push_back(start.ElapsedMs());
        std::mutex lock;
        std::condition_variable shown;
        bool firstShown = false;
        ImportSession::Events events;
        events.Changed = [&](const std::shared_ptr<FrameData>&, FrameEvent event) {
            if (event != FrameEvent::Shown) return;
            std::lock_guard guard(lock);
            firstShown = true;
            shown.notify_all();
        };
        ImportSession session(frames, processor, events);
        marks["card_open"].push_back(start.ElapsedMs());
        session.Start();
        {
            std::unique_lock guard(lock);
            shown.wait(guard, [&] { return firstShown; });
        }
        marks["first_frame"].push_back(start.ElapsedMs());
        session.Dispose();
        while (!Logged(place.LogFile(), "taramayla eklenen"))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        marks["rescan_end"].push_back(start.ElapsedMs());
        AppServices::Shutdown();
        Log::Close();
    }
    for (const auto& [mark, values] : marks)
        state.counters[mark + "_ms"] = bench::SpreadOf(values).Median;
    if (!firstOfDay) cardOpenMs = marks["card_open"];
}
BENCHMARK(BM_StartToCardOpen100kJobs)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (!velmaro::bench::RunBenchmarks(argc, argv)) return 1;
    std::printf("startup card-open-100k-jobs %.0f\n", velmaro::bench::SpreadOf(cardOpenMs).Median);
    return 0;
}
