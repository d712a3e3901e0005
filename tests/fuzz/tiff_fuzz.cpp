// The TIFF reader of the importer: a file decodes to a raster that fills its size
// with an orientation of 1..8, or fails with the system's own errors.

#include <unistd.h>

#include <filesystem>
#include <string>

#include <tiffio.h>

#include "core/import/TestImages.h"
#include "core/import/TiffCodec.h"
#include "fuzz/DecodedImage.h"

namespace velmaro::fuzz {

std::vector<Seed> Seeds() {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("velmaro-tiff-seed-" + std::to_string(getpid()) + ".tif");
    std::vector<Seed> seeds;
    const std::pair<const char*, uint16_t> kinds[] = {
        {"plain", COMPRESSION_NONE}, {"packbits", COMPRESSION_PACKBITS}, {"lzw", COMPRESSION_LZW}};
    for (const auto& [name, compression] : kinds) {
        testing::WriteTiff(file, testing::Quadrants(12, 8), 6, true, compression);
        seeds.push_back({name, testing::ReadFile(file)});
    }
    std::filesystem::remove(file);
    return seeds;
}

void TestOne(Input input) {
    CheckDecoded(imports::TiffCodec::Decode(input));
}

}  // namespace velmaro::fuzz
