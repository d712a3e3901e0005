// A small command-line importer for whole-process comparisons with djpeg: it
// imports each file it is given and discards the result, as djpeg run with
// -outfile /dev/null does. "--half" decodes at half size as a preview would,
// reading the file in pieces as djpeg does.
// "--memory" prints, per file, how far the process's peak resident memory rose
// above what it held before, and the size of the frame; the libraries' own
// one-time set-up (code pages, tables) is done by a small decode before.
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/import/Importer.h"
#include "core/import/JpegCodec.h"
#include "platform/Digest.h"

namespace {

long ResidentKilobytes() {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * 4;
}

long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// In one read, as the importer's own whole-file path does.
std::vector<uint8_t> WholeFile(const char* path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    std::vector<uint8_t> bytes(static_cast<size_t>(file.tellg()));
    file.seekg(0);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    bool half = false, memory = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--half") == 0) {
            half = true;
            continue;
        }
        if (std::strcmp(argv[i], "--memory") == 0) {
            memory = true;
            continue;
        }
        if (memory) {
            velmaro::imports::JpegCodec::Decode(WholeFile(argv[i]), 1);
            velmaro::platform::Digest::Sha256Hex(std::string_view("warm-up"));
        }
        const long before = memory ? ResidentKilobytes() : 0;
        size_t frameBytes = 0;
        try {
            if (half) {
                const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(argv[i], "rb"), std::fclose);
                if (!file) throw std::runtime_error("cannot open");
                const auto decoded = velmaro::imports::JpegCodec::Decode(
                    [&file](std::span<uint8_t> into) { return std::fread(into.data(), 1, into.size(), file.get()); }, 4,
                    velmaro::imports::TruncatedJpeg::Accept);
                frameBytes = decoded.Image.Pixels.size();
            } else {
                const auto result = velmaro::imports::Importer::Load(argv[i]);
                frameBytes = result.Image.Rgba8() != nullptr ? result.Image.Rgba8()->size() : 0;
            }
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s: %s\n", argv[i], error.what());
            return 1;
        }
        if (memory) {
            std::printf("%s peak_rise_kb %ld frame_kb %zu\n", argv[i], PeakKilobytes() - before, frameBytes / 1024);
        }
    }
    return 0;
}
