// Half-size decode of the real Canon CR2 through the bridge, against LibRaw's own
// dcraw_emu -h on the same file in the same run. The bridge is measured twice:
// with dcraw_emu's settings (8-bit, camera colours untouched, automatic
// brightening) and with the settings the program uses (16-bit sRGB, camera white
// balance). dcraw_emu's figure includes its process start and its PPM output,
// sent to /dev/null.
#include "rawbridge/VelmaroRaw.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

extern char** environ;

namespace {

const char* const Cr2 = "/usr/share/doc/rawtran/IMG_5952.CR2";
const char* const DcrawEmu = "/usr/bin/dcraw_emu";

bool HaveFiles(benchmark::State& state, const char* tool = nullptr) {
    if (!std::filesystem::exists(Cr2) || (tool != nullptr && !std::filesystem::exists(tool))) {
        state.SkipWithError("needs rawtran-doc and libraw-bin");
        return false;
    }
    return true;
}

void DecodeThroughBridge(benchmark::State& state, const vmr_params& params) {
    if (!HaveFiles(state)) {
        return;
    }
    for (auto _ : state) {
        int err = 0;
        vmr_handle handle = vmr_open_utf8(Cr2, &err);
        uint8_t* data = nullptr;
        int width = 0, height = 0, colors = 0, bits = 0;
        int code = handle != nullptr ? vmr_process(handle, &params, &data, &width, &height, &colors, &bits) : err;
        benchmark::DoNotOptimize(data);
        vmr_close(handle);
        if (code != 0) {
            state.SkipWithError("decode failed");
            return;
        }
    }
}

void BM_BridgeHalfSizeDcrawSettings(benchmark::State& state) {
    DecodeThroughBridge(state, vmr_params{1, 0, 8, 0, 0, 0, 1.0f, -1});
}

void BM_BridgeHalfSizeProgramSettings(benchmark::State& state) {
    DecodeThroughBridge(state, vmr_params{1, 1, 16, 1, 1, 0, 1.0f, -1});
}

void BM_DcrawEmuHalfSize(benchmark::State& state) {
    if (!HaveFiles(state, DcrawEmu)) {
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(DcrawEmu), const_cast<char*>("-h"), const_cast<char*>("-Z"),
                    const_cast<char*>("-"), const_cast<char*>(Cr2), nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        int status = 0;
        if (posix_spawn(&pid, DcrawEmu, &actions, nullptr, argv, environ) != 0 || waitpid(pid, &status, 0) != pid ||
            !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("dcraw_emu failed");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}

}  // namespace

BENCHMARK(BM_DcrawEmuHalfSize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BridgeHalfSizeDcrawSettings)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BridgeHalfSizeProgramSettings)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
