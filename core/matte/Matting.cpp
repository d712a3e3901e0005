/*
 * Produces the alpha and the person's colours for one photo, working on a shrunk copy when the
 * size limit asks for it. The precise mode takes its alpha straight from one network; the default
 * mode refines a portrait alpha through a trimap, a guided filter and, if wanted or measured as
 * needed, the hair network. A face mesh adds photo-based corrections in the default mode and a
 * final connectivity check in both. The foreground is estimated from the finished alpha, and both
 * are brought back to full size last. Stage times and model ids are gathered in the result along
 * the way.
 */
#include "core/matte/Matting.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "base/Rounding.h"
#include "base/Stopwatch.h"
#include "core/imaging/Img.h"
#include "core/imaging/Par.h"
#include "core/imaging/PlaneChecks.h"
#include "core/matte/HairRefiner.h"
#include "core/matte/PhotoMatte.h"

namespace velmaro::matte {
namespace {

using imaging::Img;
using imaging::Plane;
using imaging::Rgb;

// Milliseconds per stage, each since the previous lap; a repeated name keeps its
// first place and takes the new time.
class Laps {
public:
    explicit Laps(std::vector<std::pair<std::string, double>>& into) : into_(into) {}

    void Lap(const std::string& name) {
        const double ms = watch_.LapMs();
        for (auto& entry : into_) {
            if (entry.first == name) {
                entry.second = ms;
                return;
            }
        }
        into_.emplace_back(name, ms);
    }

private:
    // Refers to the caller's list, which must outlive this object and stay in place while laps are
    // taken.
    std::vector<std::pair<std::string, double>>& into_;
    Stopwatch watch_;
};

// The full-size foreground: the input colour where the person is opaque, else the
// input plus the working-size correction, upsampled.
Rgb UpsampleForeground(const Rgb& input, const Rgb& working, const Rgb& foreground, const Plane& alpha) {
    const int32_t w = working.Width;
    const int32_t h = working.Height;
    // Only the dimensions are set here; the planes are put in by the ResizeMap assignments below.
    Rgb full(0, 0);
    full.Width = input.Width;
    full.Height = input.Height;
    const auto uw = static_cast<size_t>(input.Width);
    for (const auto& channel : {std::tuple{&input.R, &working.R, &foreground.R, &full.R},
                                {&input.G, &working.G, &foreground.G, &full.G},
                                {&input.B, &working.B, &foreground.B, &full.B}}) {
        // Plain names rather than structured bindings: the row lambda captures them.
        const Plane* in = std::get<0>(channel);
        const Plane* small = std::get<1>(channel);
        const Plane* fg = std::get<2>(channel);
        Plane* out = std::get<3>(channel);
        Plane correction(small->size());
        for (size_t i = 0; i < correction.size(); ++i)
            correction[i] = (*fg)[i] - (*small)[i];
        // The upsampled correction becomes the channel in place.
        *out = Img::ResizeMap(correction, w, h, input.Width, input.Height);
        imaging::Par::Rows(input.Height, [&](int32_t from, int32_t to) {
            for (size_t i = static_cast<size_t>(from) * uw; i < static_cast<size_t>(to) * uw; ++i) {
                (*out)[i] = alpha[i] >= 0.995f ? (*in)[i] : std::clamp((*in)[i] + (*out)[i], 0.0f, 1.0f);
            }
        });
    }
    return full;
}

}  // namespace

Rgb Matting::EstimateForeground(const Rgb& image, const Plane& alpha) {
    const double n = std::max(image.Width, image.Height);
    // Both radii grow with the longer side: 1200 gives 90 and 6, 2400 gives 180 and 12, while at
    // 100 the floors of 8 and 3 apply.
    const int32_t wide = std::max(8, TruncateToInt32(n / 1200.0 * 90.0));
    const int32_t narrow = std::max(3, TruncateToInt32(n / 1200.0 * 6.0));
    // With no estimate yet, the image stands in for both foreground and background; the second,
    // narrow pass starts from the two estimates this one yields.
    imaging::FusionResult first = Img::BlurFusion(image, image, image, alpha, wide);
    return Img::BlurFusion(image, first.Foreground, first.Background, alpha, narrow).Foreground;
}

MatteResult Matting::Run(const Rgb& image, float faceTop, float faceHeight,
                         const std::optional<MatteOptions>& options) const {
    // Without a mesh the photo-based corrections and the connectivity check are skipped.
    return RunWith(image, faceTop, faceHeight, nullptr, options);
}

MatteResult Matting::Run(const Rgb& image, const imaging::Landmarks& mesh,
                         const std::optional<MatteOptions>& options) const {
    const std::array<float, 4> bounds = mesh.Bounds(468);
    return RunWith(image, bounds[1], bounds[3] - bounds[1], &mesh, options);
}

MatteResult Matting::RunWith(const Rgb& image, float faceTop, float faceHeight, const imaging::Landmarks* mesh,
                             const std::optional<MatteOptions>& options) const {
    const MatteOptions o = options.value_or(MatteOptions{});
    for (const Plane* p : {&image.R, &image.G, &image.B})
        imaging::RequireCovers(*p, image.Width, image.Height);
    if (image.Width < 1 || image.Height < 1) throw ArgumentError("görüntü boş");
    const bool precise = o.Mode == MatteMode::Hassas;
    // The hair options are checked before any work, so that a bad value fails at once.
    std::optional<HairRefiner> hair;
    // Stays empty in the precise mode, so the hair options go unchecked there; hair is
    // dereferenced only in the default branch.
    if (!precise) hair.emplace(networks_, o);

    MatteResult result;
    Laps laps(result.TimingsMs);
    const int32_t fullW = image.Width;
    const int32_t fullH = image.Height;
    double s = 1;
    // A limit of 0 or less means no shrinking, and the scale never exceeds 1: 4000 x 3000 with a
    // limit of 1600 gives 0.4, hence 1600 x 1200.
    if (o.RefineMaxSide > 0) s = std::min(1.0, static_cast<double>(o.RefineMaxSide) / std::max(fullW, fullH));
    const bool shrink = s < 1;
    Rgb shrunk(0, 0);
    if (shrink) {
        shrunk = Img::ResizeRgb(image, std::max(1, RoundToInt32(fullW * s)), std::max(1, RoundToInt32(fullH * s)));
        laps.Lap("refine_resize");
    }
    // A reference to one of the two images, which is why shrunk is declared outside the block that
    // fills it.
    const Rgb& working = shrink ? shrunk : image;
    const int32_t w = working.Width;
    const int32_t h = working.Height;
    // Face measures and mesh must follow the image into working pixels, because the steps below
    // compare them with working coordinates.
    const float top = faceTop * static_cast<float>(s);
    const float fh = faceHeight * static_cast<float>(s);
    std::optional<HeadShoulders> region;
    if (mesh != nullptr) region.emplace(mesh->Transform(imaging::Affine::RotateScale(0, s)));

    Plane alpha;
    double frizz = std::numeric_limits<double>::quiet_NaN();
    if (precise) {
        alpha = networks_.BiRefNet(working);
        result.Models.emplace_back(MatteNetworks::Precise);
        laps.Lap("birefnet");
        result.Mode = "hassas";
    } else {
        const Plane portrait = networks_.Modnet(working);
        result.Models.emplace_back(MatteNetworks::Portrait);
        laps.Lap("modnet");
        // With a longer side of 1000 and a BandFrac of 0.0125 the band is 12 pixels, and the
        // guided filter below gets half of it, 6; neither goes below 4.
        const auto band = std::max(4, TruncateToInt32(static_cast<float>(std::max(w, h)) * o.BandFrac));
        const Plane trimap = Img::Trimap(portrait, w, h, band);
        laps.Lap("trimap");
        const Plane head = Img::HeadWeight(w, h, top, fh, 0.35f);
        alpha = Img::GuidedBand(working, portrait, trimap, std::max(4, band / 2), o.GfEps, &head, o.GfContrastTau);
        laps.Lap("guided_filter");
        frizz = hair->Frizz(trimap, alpha, head, w, h, fh);
        // An explicit HairPlus wins, so automatic is true only when the measure alone switched the
        // refinement on.
        const bool automatic = !o.HairPlus && o.HairPlusAuto && frizz >= o.HairPlusAutoFrizz;
        result.Mode = o.HairPlus ? "default+sac" : automatic ? "default+sac(auto)" : "default";
        if (o.HairPlus || automatic) {
            HairPlusResult refined = hair->Refine(working, alpha, trimap, head);
            alpha = std::move(refined.Alpha);
            result.VitTiles = refined.Tiles;
            result.VitPixels = refined.Pixels;
            result.HairPlusAuto = automatic;
            result.Models.emplace_back(MatteNetworks::Hair);
            laps.Lap("vitmatte");
        }
        if (region) {
            // The order matters: the widened trimap marks what is still open, the colour unmixing
            // gives the closed-form solver its starting alpha, and the patches it leaves half
            // transparent are settled last. That last step is given the untouched portrait alpha,
            // since it needs the network's own certainty rather than the refined values.
            const Plane wide = PhotoMatte::Trimap(working, trimap, *region, band);
            laps.Lap("photo_trimap");
            alpha = PhotoMatte::SolveBand(working, alpha, wide, band);
            laps.Lap("photo_band");
            alpha = PhotoMatte::SolveClosedForm(working, alpha, wide);
            laps.Lap("closed_form");
            PhotoMatte::SettleWidePatches(alpha, working, portrait, *region);
            laps.Lap("wide_patches");
        }
    }
    if (region) {
        // Runs before the foreground estimate so that the colours are worked out against the alpha
        // that is handed back.
        PhotoMatte::KeepPerson(alpha, w, h, *region);
        laps.Lap("person");
    }
    Rgb foreground = EstimateForeground(working, alpha);
    laps.Lap("fg_estimate");
    if (shrink) {
        // The full-size alpha has to exist first, as UpsampleForeground uses it to find the opaque
        // pixels.
        result.Alpha = Img::ResizeMap(alpha, w, h, fullW, fullH);
        result.Foreground = UpsampleForeground(image, working, foreground, result.Alpha);
        laps.Lap("upsample");
    } else {
        result.Alpha = std::move(alpha);
        result.Foreground = std::move(foreground);
    }
    // Rounded for the report only; the automatic choice compared the raw value, so 1.498 against a
    // threshold of 1.5 stays off yet is reported as 1.5.
    result.HairFrizz = Rounding::ToDecimals(frizz, 2);
    result.RefineWidth = w;
    result.RefineHeight = h;
    return result;
}

}  // namespace velmaro::matte
