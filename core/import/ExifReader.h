#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace velmaro::imports {

// A camera's wall-clock time carried with offset zero: no time-zone conversion
// is applied, so frames of one card compare as the camera saw them.
using CaptureTimePoint = std::chrono::sys_time<std::chrono::nanoseconds>;

// Reads what a file's EXIF block says without decoding any pixels.
class ExifReader {
public:
    // Capture time of a JPEG from its first EXIF segment within the first 256 KiB,
    // of a RAW file from the RAW decoder (the camera's wall clock); none for other
    // formats, unreadable files and missing or unparsable dates.
    static std::optional<CaptureTimePoint> CaptureTime(const std::filesystem::path& path);
    static std::optional<CaptureTimePoint> CaptureTime(std::span<const uint8_t> jpegHead);

    // The TIFF block of the first APP1 "Exif" segment before the scan data.
    static std::optional<std::span<const uint8_t>> JpegExifBlock(std::span<const uint8_t> jpeg);
};

}  // namespace velmaro::imports
