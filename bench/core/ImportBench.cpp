// Decoding a folder of 24-megapixel JPEGs through the importer, at full size and
// at the reduced size of a preview, against libjpeg-turbo's own djpeg on the
// same files. Set VELMARO_BENCH_JPEG_DIR to a folder of real camera JPEGs;
// otherwise six synthetic 6000 x 4000 frames are written to a temporary folder.

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/import/EmbeddedJpeg.h"
#include "core/import/Importer.h"
#include "tests/core/import/TestImages.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace {

using velmaro::import::EmbeddedJpeg;
using velmaro::import::Importer;
namespace fs = std::filesystem;

constexpr const char* Djpeg = "/usr/bin/djpeg";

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
                if (Importer::Detect(entry.path()) == velmaro::import::SourceFormat::Jpeg) {
                    files_.push_back(entry.path().string());
                }
            }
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

const Folder& Frames() {
    static const Folder folder;
    return folder;
}

// Seconds per pass over the folder, by benchmark name, for the ratios printed at the end.
std::map<std::string, double>& SecondsPerPass() {
    static std::map<std::string, double> seconds;
    return seconds;
}

template <typename Pass>
void Measure(benchmark::State& state, const std::string& name, Pass pass) {
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        pass();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    SecondsPerPass()[name] = total / static_cast<double>(state.iterations());
    state.counters["frames"] = static_cast<double>(Frames().Files().size());
}

bool RunDjpeg(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, Djpeg, nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void ImporterFull(benchmark::State& state) {
    Measure(state, "importer full", [] {
        for (const auto& file : Frames().Files()) {
            benchmark::DoNotOptimize(Importer::Load(file));
        }
    });
}

// djpeg over the folder with extra arguments (a scale), writing nothing.
void DjpegPass(benchmark::State& state, const std::string& name, const std::vector<std::string>& extra) {
    if (!fs::exists(Djpeg)) {
        state.SkipWithError("djpeg is missing (libjpeg-turbo-progs)");
        return;
    }
    Measure(state, name, [&] {
        for (const auto& file : Frames().Files()) {
            std::vector<std::string> arguments = {"djpeg"};
            arguments.insert(arguments.end(), extra.begin(), extra.end());
            arguments.insert(arguments.end(), {"-outfile", "/dev/null", file});
            if (!RunDjpeg(arguments)) {
                state.SkipWithError("djpeg failed");
            }
        }
    });
}

void DjpegFull(benchmark::State& state) { DjpegPass(state, "djpeg full", {}); }

// A full-size preview of a 6000-pixel frame is decoded at half its size.
void ImporterReduced(benchmark::State& state) {
    Measure(state, "importer reduced", [] {
        for (const auto& file : Frames().Files()) {
            const auto bytes = velmaro::testing::ReadFile(file);
            benchmark::DoNotOptimize(EmbeddedJpeg::Decode(bytes, 0, 0.5, 1600));
        }
    });
}

void DjpegReduced(benchmark::State& state) { DjpegPass(state, "djpeg reduced", {"-scale", "1/2"}); }

BENCHMARK(ImporterFull)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(DjpegFull)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(ImporterReduced)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(DjpegReduced)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

void PrintRatio(const std::string& ours, const std::string& theirs) {
    const auto& seconds = SecondsPerPass();
    if (seconds.count(ours) != 0 && seconds.count(theirs) != 0 && seconds.at(theirs) > 0) {
        std::printf("%s / %s: %.3f\n", ours.c_str(), theirs.c_str(), seconds.at(ours) / seconds.at(theirs));
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::printf("frames: %zu\n", Frames().Files().size());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintRatio("importer full", "djpeg full");
    PrintRatio("importer reduced", "djpeg reduced");
    return 0;
}
