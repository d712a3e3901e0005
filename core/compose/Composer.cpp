/*
 * Composes the document photo by inverse mapping: each output pixel is traced back to a master
 * position, sampled there and laid over the background. Compose derives a scale s and a crown row
 * t from the photo specification, crops and premultiplies the master, shrinks it when the scale is
 * small, then samples it row by row, sharpens the colour and measures the head in the composed
 * alpha. Colour stays premultiplied until the background is added, so resizing and sampling have
 * to come before that step. EncodeJpeg stands apart: it takes a finished bitmap and encodes it
 * again at lower quality while a size limit is missed.
 */
#include "core/compose/Composer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "base/Errors.h"
#include "base/Rounding.h"
#include "core/compose/HeadTop.h"
#include "core/compose/JpegEncoder.h"
#include "core/imaging/Img.h"
#include "core/imaging/Par.h"

namespace velmaro::compose {

namespace {

using imaging::MasterImage;
using imaging::Plane;
using imaging::Rgb;

// Both factors are widened before multiplying, since a product such as 50000 * 50000 does not fit
// in int32_t.
size_t Count(int32_t w, int32_t h) {
    return static_cast<size_t>(w) * static_cast<size_t>(h);
}

// The output size: the options' dpi when given, else the digital pixel size when
// the photo specification has one, else the print size at dpi.
PixelSize OutputSize(const PhotoSpec& spec, const ComposeOptions& options, int32_t dpi) {
    if (options.Dpi) return spec.PixelSize(options.Dpi);
    // A digital width that is absent or zero does not count as a digital size, so the print size
    // at dpi is used instead.
    if (spec.Digital && spec.Digital->WPx && *spec.Digital->WPx > 0) return spec.PixelSize(std::nullopt);
    return spec.PixelSize(dpi);
}

// The eye line above the bottom in mm that the photo specification asks for, when it asks.
std::optional<double> EyeLineMm(const PhotoSpec& spec) {
    if (!spec.EyeLineFromBottomMm) return std::nullopt;
    const MmRange& range = *spec.EyeLineFromBottomMm;
    // A full range aims at its middle, so 29..34 mm gives 31.5; a range with one bound aims at
    // that bound, and one with neither gives no eye line.
    if (range.Min && range.Max) return (*range.Min + *range.Max) / 2;
    if (range.Min) return range.Min;
    return range.Max;
}

std::string HexByte(float component) {
    // The inverse of ParseHex for one channel: 128 / 255 comes back as 128 and gives "80". The
    // clamp keeps both digit lookups inside the table.
    const auto value = static_cast<int32_t>(Rounding::HalfToEven(component * 255.0f));
    static constexpr char digits[] = "0123456789ABCDEF";
    const int32_t v = std::clamp(value, 0, 255);
    return {digits[v >> 4], digits[v & 15]};
}

// Works on a region of the master only: what the output can reach, plus a margin.
struct Box {
    int32_t X0 = 0;
    int32_t Y0 = 0;
    int32_t X1 = 0;
    int32_t Y1 = 0;
};

int32_t ToInt(double value) {
    return TruncateToInt32(value);
}

// The head of the composed photo as an office measures it, in output pixels: from
// the chin down there to the visible top of the hair (not a hat) in the photo
// itself, so that a framing crown that misses the hair shows in the result. Without
// any solid alpha above the chin the framing crown stands in.
double MeasuredHeadPx(const Plane& alpha, int32_t w, int32_t h, const GeometryInfo& geometry, double s, double t) {
    const double crown = geometry.CrownArray()[1];
    // Same mapping as in Compose: the framing crown lands on row t. It takes the uncropped
    // geometry, which works because only distances from the crown enter it.
    const auto toOutput = [&](double masterY) { return (masterY - crown) * s + t; };
    const double chin = toOutput(geometry.ChinArray()[1]);
    const double skullHead = geometry.ChinArray()[1] - HeadTop::SkullY(geometry);
    // The search band is centred on the output, because Compose puts the head's centre there. Its
    // width is scaled by s, as skullHead is in master pixels while the alpha plane is in output
    // pixels.
    const double top = HeadTop::FirstSolidRow(alpha, w, h, w * 0.5, HeadTop::BandHeads * skullHead * s,
                                              toOutput(HeadTop::LimitY(geometry)), chin);
    return chin - (std::isnan(top) ? t : top);
}

}  // namespace

std::array<float, 3> Composer::ParseHex(std::string_view text) {
    const std::string failure = "renk #RRGGBB olmalı: " + std::string(text);
    std::string_view rest = text;
    while (!rest.empty() && rest.front() == '#')
        rest.remove_prefix(1);
    if (rest.size() != 6) throw ArgumentError(failure);
    while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front())))
        rest.remove_prefix(1);
    while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.back())))
        rest.remove_suffix(1);
    if (rest.empty()) throw ArgumentError(failure);
    uint32_t value = 0;
    for (const char c : rest) {
        // The cast to unsigned char matters: a negative char, as in UTF-8 text, is undefined input
        // for the ctype functions.
        if (!std::isxdigit(static_cast<unsigned char>(c))) throw ArgumentError(failure);
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Each digit moves the earlier ones up four bits, so "FF8000" becomes 0xFF8000 and splits
        // into 1.0, about 0.502 and 0.
        value = value * 16 + static_cast<uint32_t>(lower <= '9' ? lower - '0' : lower - 'a' + 10);
    }
    return {static_cast<float>((value >> 16) & 0xFF) / 255.0f, static_cast<float>((value >> 8) & 0xFF) / 255.0f,
            static_cast<float>(value & 0xFF) / 255.0f};
}

// The caller must pass a box that lies inside the master; the row copies do no clipping. Compose
// clamps its box before calling.
MasterImage Composer::Crop(const MasterImage& master, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const int32_t w = x1 - x0;
    const int32_t h = y1 - y0;
    Rgb colour(w, h);
    Plane alpha(Count(w, h));
    const int32_t mw = master.Rgb.Width;
    imaging::Par::Rows(h, [&](int32_t from, int32_t to) {
        for (int32_t y = from; y < to; ++y) {
            const size_t src = static_cast<size_t>(y + y0) * mw + x0;
            const size_t dst = static_cast<size_t>(y) * w;
            std::copy_n(&master.Rgb.R[src], w, &colour.R[dst]);
            std::copy_n(&master.Rgb.G[src], w, &colour.G[dst]);
            std::copy_n(&master.Rgb.B[src], w, &colour.B[dst]);
            std::copy_n(&master.Alpha[src], w, &alpha[dst]);
        }
    });
    return MasterImage(std::move(colour), std::move(alpha));
}

// Weighting colour by alpha keeps the colour of transparent pixels from bleeding into hair edges
// when neighbouring pixels are averaged later.
Premultiplied Composer::Premultiply(const MasterImage& master) {
    Premultiplied out{Rgb(master.Rgb.Width, master.Rgb.Height), master.Alpha};
    const int32_t w = master.Rgb.Width;
    imaging::Par::Rows(master.Rgb.Height, [&](int32_t from, int32_t to) {
        for (size_t i = static_cast<size_t>(from) * w; i < static_cast<size_t>(to) * w; ++i) {
            const float a = master.Alpha[i];
            out.Colour.R[i] = master.Rgb.R[i] * a;
            out.Colour.G[i] = master.Rgb.G[i] * a;
            out.Colour.B[i] = master.Rgb.B[i] * a;
        }
    });
    return out;
}

std::array<float, 4> Composer::Sample(const Premultiplied& source, float x, float y) {
    const float sx = x - 0.5f;
    const float sy = y - 0.5f;
    // Floor, not truncation, is needed left of the first pixel centre: x = 0.2 gives sx = -0.3,
    // cell -1 and fx = 0.7, so the tap at -1 is skipped and pixel 0 gets weight 0.7.
    const float floorX = std::floor(sx);
    const float floorY = std::floor(sy);
    const float fx = sx - floorX;
    const float fy = sy - floorY;
    // 64-bit indices keep x0 + 1 and ty * w from overflowing for positions far outside the image.
    const int64_t x0 = ToInt(floorX);
    const int64_t y0 = ToInt(floorY);
    const int64_t w = source.Colour.Width;
    const int64_t h = source.Colour.Height;
    std::array<float, 4> sum{};
    for (int64_t i = 0; i < 2; ++i) {
        const int64_t ty = y0 + i;
        if (ty < 0 || ty >= h) continue;
        const float wy = i != 0 ? fy : 1 - fy;
        for (int64_t j = 0; j < 2; ++j) {
            const int64_t tx = x0 + j;
            if (tx < 0 || tx >= w) continue;
            const float weight = (j != 0 ? fx : 1 - fx) * wy;
            const size_t at = static_cast<size_t>(ty * w + tx);
            sum[0] += source.Colour.R[at] * weight;
            sum[1] += source.Colour.G[at] * weight;
            sum[2] += source.Colour.B[at] * weight;
            sum[3] += source.Alpha[at] * weight;
        }
    }
    return sum;
}

void Composer::Sharpen(Rgb& image, float amount) {
    for (std::vector<float>* plane : {&image.R, &image.G, &image.B}) {
        // The mean is taken into a separate plane before any pixel changes, so updating v in place
        // does not feed sharpened neighbours into later pixels.
        const Plane blurred = imaging::Img::Box(*plane, image.Width, image.Height, 1);
        std::vector<float>& v = *plane;
        imaging::Par::Rows(image.Height, [&](int32_t from, int32_t to) {
            for (size_t i = static_cast<size_t>(from) * image.Width; i < static_cast<size_t>(to) * image.Width; ++i) {
                v[i] = std::clamp(v[i] + (v[i] - blurred[i]) * amount, 0.0f, 1.0f);
            }
        });
    }
}

ComposeResult Composer::Compose(const MasterImage& master, const GeometryInfo& geometry, const PhotoSpec& spec,
                                const std::optional<ComposeOptions>& givenOptions) {
    const ComposeOptions options = givenOptions.value_or(ComposeOptions{});
    const int32_t dpi = options.Dpi.value_or(spec.DpiOrDefault());
    const PixelSize size = OutputSize(spec, options, dpi);
    const int32_t W = size.Width;
    const int32_t H = size.Height;
    // Output pixels per millimetre, taken from the width and used for both axes. With 413 px for
    // 35 mm, k is 11.8 and a 34 mm head becomes a target of 401.2 px.
    const double k = W / spec.Size.W;
    const double target = spec.TargetHeadMm() * k;

    const auto crown = geometry.CrownArray();
    const auto chin = geometry.ChinArray();
    const auto eye = geometry.EyeMidArray();
    // The horizontal centre lies midway between eyes and chin, which evens out a tilted head: 500
    // and 520 give 510.
    double cx = (eye[0] + chin[0]) / 2;
    double yc = crown[1];
    double yh = chin[1];
    const double ye = eye[1];
    // The floor of one master pixel keeps a crown at or below the chin from causing a division by
    // zero or a negative scale.
    const double s = target / std::max(1.0, yh - yc);

    // A head taller than the output keeps its crown: the margin above it never
    // goes below zero, so any cut falls below the chin.
    const std::optional<double> eyeMm = EyeLineMm(spec);
    // t is the output row of the crown. With H = 531, k = 11.8 and an eye line at 30 mm the eyes
    // belong on row 177; if they sit 150 output pixels below the crown, t is 27.
    const double t =
        eyeMm ? std::max(1.0, H - *eyeMm * k - (ye - yc) * s) : std::max(0.0, (H - target) * options.TopMarginShare);
    // Computed back from t rather than copied from the photo specification, so the result shows
    // the real eye height when the lower bound on t took effect.
    const double eyeFromBottomMm = (H - ((ye - yc) * s + t)) / k;
    // Without a known source bottom the limit is out of reach, so no row counts as uncovered.
    double sb = geometry.SourceBottomY.value_or(std::numeric_limits<double>::max());

    const int32_t Wm = master.Rgb.Width;
    const int32_t Hm = master.Rgb.Height;
    const double hw = W * 0.5 / s;
    // The output's edges mapped back to master pixels, widened by 4 so that resizing and bilinear
    // taps near the edge still find real neighbours, then clipped to the master.
    const Box box{std::max(0, ToInt(std::floor(cx - hw) - 4)), std::max(0, ToInt(std::floor(yc - t / s) - 4)),
                  std::min(Wm, ToInt(std::ceil(hw + cx) + 4)), std::min(Hm, ToInt(std::ceil((H - t) / s + yc) + 4))};
    // An empty box means the output misses the master; the whole master is kept then, and sampling
    // outside it leaves plain background.
    const bool cut = box.X1 > box.X0 && box.Y1 > box.Y0 && (box.X0 > 0 || box.Y0 > 0 || box.X1 < Wm || box.Y1 < Hm);
    Premultiplied source = cut ? Premultiply(Crop(master, box.X0, box.Y0, box.X1, box.Y1)) : Premultiply(master);
    if (cut) {
        // Master positions move into the crop's coordinates; s is a ratio and t an output row, so
        // both stay as they are.
        cx -= box.X0;
        yc -= box.Y0;
        yh -= box.Y0;
        sb -= box.Y0;
    }

    // Much smaller outputs sample an area-averaged copy near the final scale, so
    // that bilinear taps do not alias hair and lashes.
    double pre = 1;
    if (s < 0.66) {
        const int32_t wc = source.Colour.Width;
        const int32_t hc = source.Colour.Height;
        // The copy keeps 1.3 times the final resolution: at s = 0.5 a width of 1000 shrinks to
        // 650, and neighbouring output pixels then lie 1.3 samples apart instead of 2.
        const double f = std::min(1.0, 1.3 * s);
        const int32_t nw = std::max(1, ToInt(Rounding::HalfToEven(wc * f)));
        const int32_t nh = std::max(1, ToInt(Rounding::HalfToEven(hc * f)));
        source.Colour = imaging::Img::ResizeRgb(source.Colour, nw, nh);
        source.Alpha = imaging::Img::Downsample(source.Alpha, wc, hc, nw, nh);
        // Taken from the rounded width, not from f, so that sampling positions match the copy's
        // real size.
        pre = static_cast<double>(nw) / wc;
    }

    const std::string background = options.Background.value_or(
        spec.Background && !spec.Background->Colors.empty() ? spec.Background->Colors.front() : "#FFFFFF");
    const std::array<float, 3> bg = ParseHex(background);

    Rgb out(W, H);
    Plane outAlpha(Count(W, H));
    imaging::Par::Rows(H, [&](int32_t from, int32_t to) {
        for (int32_t y = from; y < to; ++y) {
            // The 0.5 addresses the pixel's centre; Sample takes it off again when it looks for
            // the neighbouring pixels.
            const auto my = static_cast<float>(((y + 0.5 - t) / s + yc) * pre);
            for (int32_t x = 0; x < W; ++x) {
                const auto mx = static_cast<float>((cx + (x + 0.5 - W * 0.5) / s) * pre);
                const auto [r, g, b, a] = Sample(source, mx, my);
                const size_t i = static_cast<size_t>(y) * W + x;
                // The sampled colour already carries its alpha, so only the background is weighted
                // here. Past the master's border a falls to 0 and the background takes over.
                out.R[i] = r + (1 - a) * bg[0];
                out.G[i] = g + (1 - a) * bg[1];
                out.B[i] = b + (1 - a) * bg[2];
                outAlpha[i] = a;
            }
        }
    });

    int32_t uncovered = 0;
    // Counts upwards from the last row and stops at the first row whose centre lies at or above
    // the source's end.
    for (int32_t y = H - 1; y >= 0 && (y + 0.5 - t) / s + yc > sb; --y)
        ++uncovered;

    // Only colour is sharpened; outAlpha stays as sampled, so the head measurement does not depend
    // on this option.
    if (options.OutputSharpen > 0) Sharpen(out, static_cast<float>(options.OutputSharpen));

    ComposeResult result;
    result.Image = out.ToBitmap();
    result.Dpi = dpi;
    result.HeadMm = MeasuredHeadPx(outAlpha, W, H, geometry, s, t) / k;
    result.EyeFromBottomMm = eyeFromBottomMm;
    // Enlarging adds no detail: 300 dpi at s = 1.5 counts as 200.
    result.EffectiveDpi = s <= 1 ? dpi : dpi / s;
    result.UncoveredBottomFrac = H > 0 ? static_cast<double>(uncovered) / H : 0;
    result.Background = "#" + HexByte(bg[0]) + HexByte(bg[1]) + HexByte(bg[2]);
    result.ScaleFromMaster = s;
    return result;
}

EncodedJpeg Composer::EncodeJpeg(const imaging::Bitmap& bitmap, int32_t dpi, int32_t quality,
                                 std::optional<int32_t> limitKb) {
    int32_t q = quality;
    while (true) {
        std::vector<uint8_t> bytes = JpegEncoder::Encode(bitmap, dpi, q);
        const bool fits = !limitKb || static_cast<int64_t>(bytes.size()) <= static_cast<int64_t>(*limitKb) * 1024;
        // The test follows the encoding, so at least one is made even when quality starts at or
        // below 40. A start off the grid can end lower: 92 steps down to 42, then 37.
        if (fits || q <= 40) return {std::move(bytes), q, fits};
        q -= 5;
    }
}

}  // namespace velmaro::compose
