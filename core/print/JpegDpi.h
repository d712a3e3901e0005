#pragma once

#include <cstdint>
#include <vector>

namespace velmaro::print {

// The print density in the JFIF header of a JPEG.
struct JpegDpi {
    // Sets dots per inch in the JFIF APP0 segment, in place when the data starts
    // with one, else by inserting an 18-byte APP0 segment right after the start
    // marker. Data that is not a JPEG is an invalid-data error ("JPEG değil"); a
    // density outside 1..65535, which the 16-bit fields cannot hold, an argument error.
    static std::vector<uint8_t> SetDensity(std::vector<uint8_t> jpeg, int32_t dpi);
    // Refuses a density that SetDensity would refuse, before any work is done.
    static void CheckDensity(int32_t dpi);
};

}  // namespace velmaro::print
