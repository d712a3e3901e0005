// Frame analysis of one 24-megapixel portrait (4000 x 6000), split per stage, with
// the real YuNet detector from ../shared/models and the converted landmarker when
// tools/fetch-models.py has written one (else the generated stand-in, whose network
// is far cheaper than the real one: its "landmarks" time is then mostly the crops).
// The portrait is grace_hopper.jpg enlarged onto a grey backdrop.
//
// BM_NetworkThreads: one run of each small analysis network (detector, face mesh,
// identity embedding) and of the portrait matte, on sessions of four intra-op
// threads against sessions of one, pairs in alternating order, on the model
// folder's real networks (skipped when one is missing). Each ends as
//
//   ratio <model>-4-vs-1-intra-op-threads <median>

#include <benchmark/benchmark.h>

#include <iostream>
#include <map>

#include "core/analyze/FaceAnalyzer.h"
#include "core/imaging/Img.h"
#include "core/imaging/Par.h"
#include "core/import/Importer.h"
#include "core/models/ModelRun.h"
#include "support/SideBySide.h"
#include "tests/support/ModelFolders.h"

namespace {

using namespace velmaro;
using velmaro::testing::ModelFolder;

constexpr const char* PortraitFile = "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg";

imaging::SourceImage Portrait24MP() {
    const imaging::SourceImage photo = imports::Importer::Load(PortraitFile).Image;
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
            source, imports::SourceFormat::Jpeg, 1.0, std::nullopt,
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

// A network's input as frame analysis feeds it: model id, input name (none: the
// first input) and shape.
struct NetworkInput {
    const char* Id;
    std::optional<std::string> Name;
    std::vector<int64_t> Shape;
};

const NetworkInput Networks[] = {
    {"yunet", "input", {1, 3, 640, 640}},
    {"face-landmarker", std::nullopt, {1, 256, 256, 3}},
    {"sface", std::nullopt, {1, 3, 112, 112}},
    {"modnet-int8", std::nullopt, {1, 3, 512, 512}},
};

void BM_NetworkThreads(benchmark::State& state) {
    const NetworkInput& network = Networks[state.range(0)];
    const models::ModelStore store(models::ModelStore::DefaultDirectory(), ModelManifest::LoadEmbedded());
    if (!std::filesystem::exists(store.PathOf(network.Id))) {
        state.SkipWithError("the model folder lacks this network (tools/fetch-models.py)");
        return;
    }
    // Two sessions of the same file, made as the pool makes them but for their intra-op threads.
    Ort::SessionOptions fourThreads = models::OrtPool::SessionOptionsFor(network.Id, {4, false});
    fourThreads.SetIntraOpNumThreads(4);
    Ort::Env env(ORT_LOGGING_LEVEL_ERROR, "bench");
    Ort::Session wide(env, store.PathOf(network.Id).c_str(), fourThreads);
    Ort::SessionOptions oneThread = models::OrtPool::SessionOptionsFor(network.Id, {1, false});
    Ort::Session narrow(env, store.PathOf(network.Id).c_str(), oneThread);
    size_t count = 1;
    for (const int64_t side : network.Shape)
        count *= static_cast<size_t>(side);
    std::vector<float> tensor(count, 0.5f);
    auto run = [&](Ort::Session& session) {
        benchmark::DoNotOptimize(models::ModelRun::All(session, network.Name, network.Shape, tensor));
    };
    run(wide);
    run(narrow);
    bench::SideBySide(
        state, std::string(network.Id) + "-4-vs-1-intra-op-threads", [&] { run(wide); }, [&] { run(narrow); });
    state.SetLabel(network.Id);
}
BENCHMARK(BM_NetworkThreads)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(60);

}  // namespace

int main(int argc, char** argv) {
    return velmaro::bench::RunAndPrintRatios(argc, argv);
}
