/*
 * Writes a print density into JPEG bytes by patching or adding the JFIF segment, leaving the
 * compressed image data as it is.
 */
#include "core/print/JpegDpi.h"

#include <algorithm>
#include <string>

#include "base/Errors.h"

namespace velmaro::print {

namespace {

constexpr std::size_t kUnitsOffset = 13;

bool StartsWithJfif(const std::vector<uint8_t>& jpeg) {
    static constexpr uint8_t kJfif[] = {'J', 'F', 'I', 'F', 0};
    // The segment marker sits at 2, its length at 4 and the identifier at 6; the size check covers
    // the density bytes up to 17.
    return jpeg.size() > 18 && jpeg[2] == 0xFF && jpeg[3] == 0xE0 && std::equal(kJfif, kJfif + 5, jpeg.begin() + 6);
}

}  // namespace

void JpegDpi::CheckDensity(int32_t dpi) {
    if (dpi < 1 || dpi > 0xFFFF) {
        throw ArgumentError("JPEG yoğunluğu 1..65535 dpi olmalı: " + std::to_string(dpi));
    }
}

std::vector<uint8_t> JpegDpi::SetDensity(std::vector<uint8_t> jpeg, int32_t dpi) {
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) throw InvalidDataError("JPEG değil");
    CheckDensity(dpi);
    // Big-endian halves: 300 is 0x012C, so high is 0x01 and low is 0x2C.
    const auto high = static_cast<uint8_t>(dpi >> 8);
    const auto low = static_cast<uint8_t>(dpi & 0xFF);
    if (StartsWithJfif(jpeg)) {
        jpeg[kUnitsOffset] = 1;
        jpeg[14] = high;
        jpeg[15] = low;
        jpeg[16] = high;
        jpeg[17] = low;
        return jpeg;
    }
    // The length 0x0010 counts its own two bytes but not the marker. The start marker is already
    // here, so copying resumes at byte 2.
    std::vector<uint8_t> out{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',  'F', 'I',  'F',
                             0x00, 0x01, 0x01, 0x01, high, low,  high, low, 0x00, 0x00};
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

}  // namespace velmaro::print
