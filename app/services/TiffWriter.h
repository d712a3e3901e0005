#pragma once

#include <cstdint>
#include <filesystem>

#include "app/services/RasterView.h"

namespace velmaro::app {

// Writes a sheet raster as an uncompressed baseline TIFF: little-endian, 8-bit
// RGB, one directory of 12 entries in ascending tag order, one strip, the
// print resolution in pixels per inch. Alpha never reaches the file. The file
// goes through the atomic writer, so a reader never sees half a file; its
// errors reach the caller and leave the target untouched.
struct TiffWriter {
    static constexpr uint32_t HeaderSize = 180;

    static void Write(const std::filesystem::path& path, const RasterView& raster, int32_t dpi);
    // The 180 bytes before the pixels.
    static std::string Header(uint32_t width, uint32_t height, uint32_t dpi);
};

}  // namespace velmaro::app
