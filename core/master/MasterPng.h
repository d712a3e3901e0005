#pragma once

// The master image as a file: a standard 8-bit RGBA PNG in sRGB with straight
// alpha, kept so that a job can be recomposed, reprinted or re-edited without
// running the pipeline again.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/imaging/MasterImage.h"

namespace velmaro::master {

class MasterPng {
public:
    // The PNG bytes: every row filtered with "Sub", deflated at zlib level 3 in
    // fixed pieces on the row-parallel workers (ZlibStream: the same bytes on any
    // worker count), an sRGB chunk; a pixel whose alpha byte is 0 has colour
    // bytes 0 as well. Encoder failures raise InvalidOperationError "PNG kodlanamadı".
    static std::vector<uint8_t> Encode(const imaging::MasterImage& master);

    // Writes Encode's bytes as the whole file (replacing any earlier one) and
    // returns their SHA-256 as lower-case hex. File-system failures pass through.
    static std::string Save(const imaging::MasterImage& master, const std::filesystem::path& path);

    // Each byte / 255 into the colour planes and the alpha plane, no colour
    // conversion. Any problem raises InvalidDataError "PNG okunamadı: <path>".
    static imaging::MasterImage Load(const std::filesystem::path& path);
};

}  // namespace velmaro::master
