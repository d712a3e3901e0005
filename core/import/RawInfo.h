#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace velmaro::imports {

// What a RAW file says about itself, as the RAW bridge reports it.
struct RawInfo {
    std::string Make;
    std::string Model;
    int32_t RawWidth = 0;  // full sensor, margins included
    int32_t RawHeight = 0;
    int32_t Width = 0;  // visible size before the orientation is applied
    int32_t Height = 0;
    int32_t Flip = 0;  // LibRaw's orientation code: 0, 3, 5 or 6
    float Iso = 0;
    float Shutter = 0;      // seconds
    float Aperture = 0;     // f-number
    float FocalLength = 0;  // millimetres
    // The camera's wall-clock capture time, as an instant with offset zero (the
    // same rule as the JPEG capture time), so RAW and JPEG frames of one moment agree.
    // None for clocks past 2262-04-11, beyond what the import's capture times hold.
    std::optional<std::chrono::sys_seconds> Taken;
    std::array<float, 4> CameraWb{};

    bool operator==(const RawInfo&) const = default;
};

std::string ToText(const RawInfo& info);

// The caller's choices for one RAW decode.
struct RawDecodeOptions {
    bool HalfSize = true;
    bool CameraWb = true;
    bool SrgbGamma = true;
    int32_t Highlight = 0;  // LibRaw's highlight mode, 0 = clip

    bool operator==(const RawDecodeOptions&) const = default;
};

// One entry of a RAW file's list of embedded previews.
struct EmbeddedPreview {
    int32_t Index = 0;
    bool IsJpeg = false;
    int32_t Width = 0;
    int32_t Height = 0;
    uint32_t Length = 0;  // bytes as stored in the file

    bool operator==(const EmbeddedPreview&) const = default;
};

}  // namespace velmaro::imports
