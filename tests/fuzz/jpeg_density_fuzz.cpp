// The print density of a JPEG: anything but a JPEG start is refused with the
// system's own error; a JPEG comes back starting with a JFIF segment that says
// 300 dots per inch, either patched in place or inserted after the start marker
// with the rest of the bytes unchanged.

#include <algorithm>

#include "base/Errors.h"
#include "core/print/JpegDpi.h"
#include "fuzz/FuzzTarget.h"

namespace velmaro::fuzz {

std::vector<Seed> Seeds() {
    return {{"jfif", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',  0x00,
                      0x01, 0x01, 0x00, 0x00, 0x48, 0x00, 0x48, 0x00, 0x00, 0xFF, 0xD9}},
            {"exif-first", {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x08, 'E', 'x', 'i', 'f', 0x00, 0x00, 0xFF, 0xD9}},
            {"short", {0xFF, 0xD8, 0xFF, 0xD9}}};
}

void TestOne(Input input) {
    const std::vector<uint8_t> jpeg(input.begin(), input.end());
    std::vector<uint8_t> out;
    try {
        out = print::JpegDpi::SetDensity(jpeg, 300);
    } catch (const InvalidDataError&) {
        FUZZ_CHECK(jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8);
        return;
    }
    FUZZ_CHECK(out.size() == jpeg.size() || out.size() == jpeg.size() + 18);
    FUZZ_CHECK(out[0] == 0xFF && out[1] == 0xD8 && out[2] == 0xFF && out[3] == 0xE0);
    FUZZ_CHECK(out[13] == 1 && out[14] == 0x01 && out[15] == 0x2C && out[16] == 0x01 && out[17] == 0x2C);
    if (out.size() == jpeg.size() + 18) {
        FUZZ_CHECK(std::equal(jpeg.begin() + 2, jpeg.end(), out.begin() + 20));
    } else {
        FUZZ_CHECK(std::equal(jpeg.begin() + 18, jpeg.end(), out.begin() + 18));
    }
}

}  // namespace velmaro::fuzz
