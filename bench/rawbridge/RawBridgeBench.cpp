// Half-size decode of a real Canon CR2 (Debian's rawtran-doc) through the bridge
// against LibRaw's own `dcraw_emu -h` with the same settings and the same output:
// both are one process per decode writing an 8-bit PPM to /dev/null. dcraw_emu
// is given the sRGB tone curve (-g 2.4 12.92), which is the curve the bridge
// applies; every other setting is both sides' default (sRGB primaries,
// automatic brightening, no camera white balance). Before timing, the two PPMs
// are compared byte for byte, so that the figure compares equal work.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/RunProgram.h"
#include "support/SideBySide.h"

namespace {

namespace fs = std::filesystem;

const char* const Cr2 = "/usr/share/doc/rawtran/IMG_5952.CR2";
const char* const DcrawEmu = "/usr/bin/dcraw_emu";
const char* const Probe = VELMARO_RAW_PROBE;

const std::vector<std::string>& DcrawArguments() {
    static const std::vector<std::string> arguments = {DcrawEmu, "-h", "-g", "2.4", "12.92", "-Z", "-", Cr2};
    return arguments;
}

const std::vector<std::string>& ProbeArguments() {
    static const std::vector<std::string> arguments = {Probe, Cr2};
    return arguments;
}

std::string Contents(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

bool SameOutput() {
    const fs::path ours = fs::temp_directory_path() / "velmaro-bench-raw-ours.ppm";
    const fs::path theirs = fs::temp_directory_path() / "velmaro-bench-raw-dcraw.ppm";
    velmaro::bench::RunProgram(ProbeArguments(), "/dev/null", ours.string());
    velmaro::bench::RunProgram(DcrawArguments(), "/dev/null", theirs.string());
    const bool same = Contents(ours) == Contents(theirs);
    std::printf("output: %s (%ju bytes)\n", same ? "identical" : "DIFFERENT",
                static_cast<uintmax_t>(fs::file_size(ours)));
    fs::remove(ours);
    fs::remove(theirs);
    return same;
}

void BM_HalfSize(benchmark::State& state) {
    velmaro::bench::SideBySide(
        state, "raw-half-size", [] { velmaro::bench::RunProgram(ProbeArguments()); },
        [] { velmaro::bench::RunProgram(DcrawArguments()); });
}

BENCHMARK(BM_HalfSize)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!fs::exists(Cr2) || !fs::exists(DcrawEmu)) {
        std::fprintf(stderr, "needs rawtran-doc and libraw-bin\n");
        return 1;
    }
    if (!SameOutput()) return 1;
    return velmaro::bench::RunAndPrintRatios(argc, argv);
}
