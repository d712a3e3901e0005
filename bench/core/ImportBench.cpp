// JPEG import of a folder of 24-megapixel frames, at full size and at the
// reduced size of a preview, against libjpeg-turbo on the same files:
//  - in process: our import against libjpeg-turbo decoding the same bytes into
//    one RGBA frame with the same large-page advice (the floor we build on);
//  - whole process: our small importer (velmaro_import_probe, which imports and
//    discards) against djpeg -outfile /dev/null, one process per file on both sides,
//    each pair one file through both; at half size both read the file in pieces and decode it at 4/8.
// Every path also prints "<path>-cpu", the two sides' processor time over all
// their threads: the clock hides helper threads that the processor time counts.
// Then the peak memory of a full import against the frame it holds.
// Set VELMARO_BENCH_JPEG_DIR to a folder of real camera JPEGs; otherwise six
// synthetic 6000 x 4000 frames are written to a temporary folder.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/import/EmbeddedJpeg.h"
#include "core/import/Importer.h"
#include "support/LibjpegDecode.h"
#include "support/RunProgram.h"
#include "support/SideBySide.h"
#include "tests/core/import/TestImages.h"
#include "tests/support/TempDir.h"

namespace {

using velmaro::imports::EmbeddedJpeg;
using velmaro::imports::Importer;
namespace fs = std::filesystem;

constexpr const char* Djpeg = "/usr/bin/djpeg";
constexpr const char* Probe = VELMARO_IMPORT_PROBE;

velmaro::imaging::Bitmap SyntheticFrame(int32_t w, int32_t h, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-6, 6);
    velmaro::imaging::Bitmap frame{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = &frame.Pixels[(static_cast<size_t>(y) * w + x) * 4];
            const int base[3] = {60 + 120 * x / w, 50 + 150 * y / h, 200 - 100 * (x + y) / (w + h)};
            for (int c = 0; c < 3; ++c) {
                p[c] = static_cast<uint8_t>(std::clamp(base[c] + noise(random), 0, 255));
            }
            p[3] = 255;
        }
    }
    return frame;
}

class Folder {
public:
    Folder() {
        if (const char* given = std::getenv("VELMARO_BENCH_JPEG_DIR")) {
            for (const auto& entry : fs::directory_iterator(given)) {
                if (Importer::Detect(entry.path()) == velmaro::imports::SourceFormat::Jpeg) {
                    files_.push_back(entry.path().string());
                }
            }
            std::sort(files_.begin(), files_.end());
            return;
        }
        temp_ = std::make_unique<velmaro::testing::TempDir>();
        for (unsigned i = 0; i < 6; ++i) {
            const fs::path path = *temp_ / ("frame" + std::to_string(i) + ".jpg");
            velmaro::testing::WriteFile(path, velmaro::testing::EncodeJpeg(SyntheticFrame(6000, 4000, i), {}, 90));
            files_.push_back(path.string());
        }
    }
    const std::vector<std::string>& Files() const { return files_; }

private:
    std::unique_ptr<velmaro::testing::TempDir> temp_;
    std::vector<std::string> files_;
};

const std::vector<std::string>& Files() {
    static const Folder folder;
    return folder.Files();
}

using velmaro::bench::LibjpegDecode;
using velmaro::bench::WholeFileBytes;

// One process per file, as a user running either tool over a folder would. A pair
// is one file through both tools, the files taken in turn: the pair's two runs lie
// a fraction of a second apart, so a shared machine's changes of pace between them
// stay small.
void WholeProcessPairs(benchmark::State& state, const std::string& path, const std::vector<std::string>& ours,
                       const std::vector<std::string>& djpeg) {
    size_t runs = 0;  // each pair runs both tools once, so run k belongs to pair k / 2
    auto onNextFile = [&runs](std::vector<std::string> arguments) {
        arguments.push_back(Files()[(runs++ / 2) % Files().size()]);
        velmaro::bench::Clocks clocks;
        clocks.WallSeconds =
            velmaro::bench::SecondsOf([&] { clocks.CpuSeconds = velmaro::bench::RunProgram(arguments); });
        return clocks;
    };
    velmaro::bench::SideBySideWithCpu(
        state, path, [&] { return onNextFile(ours); }, [&] { return onNextFile(djpeg); });
}

void BM_FullInProcess(benchmark::State& state) {
    velmaro::bench::SideBySideWithCpu(
        state, "jpeg-full-in-process",
        [] {
            return velmaro::bench::ClocksOf([] {
                for (const auto& file : Files())
                    benchmark::DoNotOptimize(Importer::Load(file));
            });
        },
        [] {
            return velmaro::bench::ClocksOf([] {
                for (const auto& file : Files())
                    benchmark::DoNotOptimize(LibjpegDecode(file, 8));
            });
        });
}

// A preview of a 6000-pixel frame is decoded at half its size.
void BM_ReducedInProcess(benchmark::State& state) {
    velmaro::bench::SideBySideWithCpu(
        state, "jpeg-reduced-in-process",
        [] {
            return velmaro::bench::ClocksOf([] {
                for (const auto& file : Files())
                    benchmark::DoNotOptimize(EmbeddedJpeg::Decode(WholeFileBytes(file), 0, 0.5, 1600));
            });
        },
        [] {
            return velmaro::bench::ClocksOf([] {
                for (const auto& file : Files())
                    benchmark::DoNotOptimize(LibjpegDecode(file, 4));
            });
        });
}

void BM_FullWholeProcess(benchmark::State& state) {
    WholeProcessPairs(state, "jpeg-full-whole-process", {Probe}, {Djpeg, "-outfile", "/dev/null"});
}

void BM_ReducedWholeProcess(benchmark::State& state) {
    WholeProcessPairs(state, "jpeg-reduced-whole-process", {Probe, "--half"},
                      {Djpeg, "-scale", "1/2", "-outfile", "/dev/null"});
}

BENCHMARK(BM_FullInProcess)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReducedInProcess)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
// Whole process: one pair per file, each of the six synthetic files nine times.
BENCHMARK(BM_FullWholeProcess)->UseManualTime()->Iterations(54)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReducedWholeProcess)->UseManualTime()->Iterations(54)->Unit(benchmark::kMillisecond);

// Peak resident memory of a full import in a fresh process, above what the
// process held before, against the frame it returns.
void PrintPeakMemory() {
    double worst = 0;
    for (const auto& file : Files()) {
        const std::string command = std::string(Probe) + " --memory '" + file + "'";
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
        char line[4096] = {};
        if (!pipe || std::fgets(line, sizeof line, pipe.get()) == nullptr) {
            continue;
        }
        std::istringstream fields(line);
        std::string name, peakLabel, frameLabel;
        double peak = 0, frame = 0;
        fields >> name >> peakLabel >> peak >> frameLabel >> frame;
        const double over = frame > 0 ? (peak - frame) / frame * 100 : 0;
        worst = std::max(worst, over);
        std::printf("memory %s: peak rise %.1f MB, frame %.1f MB, %+.2f %%\n", fs::path(file).filename().c_str(),
                    peak / 1024, frame / 1024, over);
    }
    std::printf("memory jpeg-full-peak-over-frame %.2f %%\n", worst);
}

}  // namespace

int main(int argc, char** argv) {
    if (!fs::exists(Djpeg)) {
        std::fprintf(stderr, "djpeg is missing (libjpeg-turbo-progs)\n");
        return 1;
    }
    std::printf("frames: %zu\n", Files().size());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintPeakMemory();
    velmaro::bench::PrintRatios();
    return 0;
}
