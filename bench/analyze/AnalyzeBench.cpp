// Frame analysis of one 24-megapixel portrait (4000 x 6000), split per stage, with
// the real YuNet detector from ../shared/models and the converted landmarker when
// tools/fetch-models.py has written one (else the generated stand-in, whose network
// is far cheaper than the real one: its "landmarks" time is then mostly the crops).
// The portrait is grace_hopper.jpg enlarged onto a grey backdrop.

#include <benchmark/benchmark.h>

#include <iostream>
#include <map>

#include "core/analyze/FaceAnalyzer.h"
#include "core/imaging/Img.h"
#include "core/imaging/Par.h"
#include "core/import/Importer.h"
#include "tests/support/ModelFolders.h"

namespace {

using namespace velmaro;
using velmaro::testing::ModelFolder;

constexpr const char* PortraitFile = "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg";

imaging::SourceImage Portrait24MP() {
    const imaging::SourceImage photo = import::Importer::Load(PortraitFile).Image;
    const imaging::Rgb large = imaging::Img::ResizeRgb(photo.Downscale(photo.Width()), 3600, 4220);
    const int32_t w = 4000, h = 6000;
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 128);
    for (int32_t y = 0; y < large.Height; ++y) {
        for (int32_t x = 0; x < large.Width; ++x) {
            const size_t s = static_cast<size_t>(y) * large.Width + x;
            uint8_t* p = &rgba[(static_cast<size_t>(y + 900) * w + x + 200) * 4];
            p[0] = imaging::Rgb::B8(large.R[s]);
            p[1] = imaging::Rgb::B8(large.G[s]);
            p[2] = imaging::Rgb::B8(large.B[s]);
        }
    }
    for (size_t i = 3; i < rgba.size(); i += 4)
        rgba[i] = 255;
    return imaging::SourceImage(w, h, std::move(rgba));
}

struct Models {
    ModelFolder Folder;
    std::unique_ptr<models::OrtPool> Pool;
    bool RealLandmarker = false;

    Models() {
        const auto yunet = velmaro::testing::RealYunet();
        if (!yunet) return;
        Folder.PutStandins();
        Folder.Put("yunet", *yunet);
        if (const auto landmarker = velmaro::testing::RealLandmarker()) {
            Folder.Put("face-landmarker", *landmarker);
            RealLandmarker = true;
        }
        // As the processing pipeline runs it: four threads for the row loops and the sessions.
        imaging::Par::SetThreads(4);
        Pool = std::make_unique<models::OrtPool>(models::ModelStore(Folder.Path(), Folder.Manifest()),
                                                 models::OrtOptions{4, false});
        // Sessions are opened ahead, as the program's start-up does, so no iteration pays for a load.
        Pool->Get("yunet");
        Pool->Get("face-landmarker");
    }
};

void BM_Analyze24MP(benchmark::State& state) {
    static Models models;
    if (!models.Pool) {
        state.SkipWithError("real YuNet detector not found beside the repository (../shared/models)");
        return;
    }
    static const imaging::SourceImage portrait = Portrait24MP();
    const bool autoOrient = state.range(0) != 0;
    const analyze::FaceAnalyzer analyzer(*models.Pool);
    std::map<std::string, double> stageMs;
    int32_t faces = 0;
    for (auto _ : state) {
        imaging::SourceImage source = portrait;
        const auto result = analyzer.Analyze(
            source, import::SourceFormat::Jpeg, 1.0, std::nullopt,
            [&](std::string_view stage, double ms) { stageMs[std::string(stage)] += ms; }, autoOrient, 1);
        faces = result.FaceCount;
        benchmark::DoNotOptimize(result);
    }
    for (const auto& [stage, ms] : stageMs) {
        state.counters[stage + "_ms"] = ms / static_cast<double>(state.iterations());
    }
    state.counters["faces"] = faces;
    state.SetLabel(models.RealLandmarker ? "real landmarker" : "stand-in landmarker");
}
BENCHMARK(BM_Analyze24MP)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
