#pragma once

// The final document photo of one photo specification, cut from the master: the
// head scaled to the photo specification's head height, centred, placed by the eye
// line (or a share of the free height above it), laid over the background colour
// and lightly sharpened. Stateless; any thread may call it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/contracts/Recipe.h"
#include "core/imaging/Bitmap.h"
#include "core/imaging/MasterImage.h"
#include "core/specs/PhotoSpec.h"

namespace velmaro::compose {

struct ComposeOptions {
    std::optional<std::string> Background;  // "#RRGGBB"; none = the photo specification's first colour, else white
    std::optional<int32_t> Dpi;             // none = the photo specification's dpi, else 300
    double TopMarginShare = 0.38;           // of the free height above the head, without an eye line
    double OutputSharpen = 0.25;            // unsharp amount; 0 or less = none
    int32_t JpegQuality = 95;               // starting JPEG quality

    bool operator==(const ComposeOptions&) const = default;
};

struct ComposeResult {
    imaging::Bitmap Image;  // opaque, the photo specification's pixel size
    int32_t Dpi = 0;
    double HeadMm = 0;               // chin to the visible top of the hair, measured in the photo
    double EyeFromBottomMm = 0;      // eye line above the bottom edge
    double EffectiveDpi = 0;         // dpi, or dpi / scale when the master was enlarged
    double UncoveredBottomFrac = 0;  // share of the rows at the bottom below the end of the source
    std::string Background;          // "#" and six upper-case hex digits
    double ScaleFromMaster = 0;      // output pixels per master pixel

    bool operator==(const ComposeResult&) const = default;
};

// A JPEG and how it was reached: the quality of the returned encoding and whether
// it keeps within the size limit (always true without a limit).
struct EncodedJpeg {
    std::vector<uint8_t> Bytes;
    int32_t Quality = 0;
    bool WithinLimit = true;
};

// Premultiplied colour planes with their alpha, the form the composite samples.
struct Premultiplied {
    imaging::Rgb Colour;
    imaging::Plane Alpha;
};

class Composer {
public:
    // Background texts that are not six hex digits after any leading "#" raise
    // ArgumentError "renk #RRGGBB olmalı: <text>". A geometry without two values
    // in Crown, Chin or EyeMid is invalid data.
    static ComposeResult Compose(const imaging::MasterImage& master, const GeometryInfo& geometry,
                                 const PhotoSpec& spec, const std::optional<ComposeOptions>& options = std::nullopt);

    // Baseline JPEG with the JFIF density set to dpi. With a limit (KB), steps the
    // quality down by 5 from `quality` until the file fits or 40 is reached; a
    // file still too large at 40 comes back with WithinLimit false.
    static EncodedJpeg EncodeJpeg(const imaging::Bitmap& bitmap, int32_t dpi, int32_t quality,
                                  std::optional<int32_t> limitKb);

    // Red, green, blue 0..1 of "#RRGGBB" (leading "#" optional, case free).
    static std::array<float, 3> ParseHex(std::string_view text);

    // Rows y0..y1-1 and columns x0..x1-1 as a new master.
    static imaging::MasterImage Crop(const imaging::MasterImage& master, int32_t x0, int32_t y0, int32_t x1,
                                     int32_t y1);
    // Each colour channel times alpha, as a new image.
    static Premultiplied Premultiply(const imaging::MasterImage& master);
    // Bilinear at (x - 0.5, y - 0.5); taps outside add nothing, so the border fades out.
    static std::array<float, 4> Sample(const Premultiplied& source, float x, float y);
    // v + (v - 3x3 box mean) * amount, clamped to 0..1, per colour plane in place.
    static void Sharpen(imaging::Rgb& image, float amount);
};

}  // namespace velmaro::compose
