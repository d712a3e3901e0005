// Matting of a master made from a 24-megapixel portrait (2160 x 2610) in each mode,
// split per stage, with the pipeline's four row workers and four session threads.
// The networks are the converted ones of the model folder (tools/fetch-models.py)
// when present, else the generated stand-ins (which cost almost nothing, so the
// figures are then the pixel work alone).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>

#include "core/imaging/Par.h"
#include "core/matte/Matting.h"
#include "support/MasterPortrait.h"
#include "tests/support/ModelFolders.h"

namespace {

using namespace velmaro;

struct Pool {
    std::unique_ptr<testing::ModelFolder> Folder;
    std::unique_ptr<models::OrtPool> Sessions;
    bool Real = false;

    Pool() {
        const ModelManifest manifest = ModelManifest::LoadEmbedded();
        std::filesystem::path folder;
        if (const char* home = std::getenv("HOME"); home && *home) {
            folder = std::filesystem::path(home) / "lab-data" / "velmaro" / "models";
        }
        if (const char* given = std::getenv("VELMARO_MODELS"); given && *given) folder = given;
        Real = !folder.empty() &&
               std::filesystem::exists(folder / static_cast<const std::string&>(manifest.Get("vitmatte-s").File));
        if (!Real) {
            Folder = std::make_unique<testing::ModelFolder>();
            Folder->PutStandins();
            folder = Folder->Path();
        }
        Sessions = std::make_unique<models::OrtPool>(models::ModelStore(folder, Real ? manifest : Folder->Manifest()),
                                                     models::OrtOptions{4, false});
        for (const char* id : {"modnet-int8", "birefnet-lite-dc", "vitmatte-s"})
            Sessions->Get(id);
    }
};

void BM_Matting(benchmark::State& state) {
    imaging::Par::SetThreads(4);
    static Pool pool;
    const auto& master = bench::MasterPortrait::Get();
    const matte::Matting matting(*pool.Sessions);
    MatteOptions options;
    options.Mode = state.range(0) == 1 ? MatteMode::Hassas : MatteMode::Default;
    options.HairPlus = state.range(0) == 2;
    std::map<std::string, double> stageMs;
    for (auto _ : state) {
        const matte::MatteResult r = matting.Run(master.Image, master.FaceTop(), master.FaceHeight(), options);
        for (const auto& [stage, ms] : r.TimingsMs)
            stageMs[stage] += ms;
        state.counters["tiles"] = r.VitTiles;
        benchmark::DoNotOptimize(r.Alpha.data());
    }
    for (const auto& [stage, ms] : stageMs)
        state.counters[stage + "_ms"] = ms / static_cast<double>(state.iterations());
    state.SetLabel(std::string(state.range(0) == 1   ? "hassas"
                               : state.range(0) == 2 ? "default+sac"
                                                     : "default") +
                   (pool.Real ? ", converted networks" : ", stand-ins"));
}
BENCHMARK(BM_Matting)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
