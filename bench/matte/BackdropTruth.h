#pragma once

#include <optional>
#include <string>

#include "core/imaging/Img.h"

namespace velmaro::bench {

// A reference alpha that comes from neither matte under test: for a portrait shot
// on a plain backdrop, the backdrop's colour is modelled as a smooth (quadratic)
// surface fitted outside a generous person region, and each pixel is unmixed
// between that backdrop colour and the person colour found nearby (a
// known-background matte). Good where the person's colour differs clearly from
// the backdrop; where it does not, the pixel counts as person if it lies inside
// the person's outline and as backdrop outside it.
struct BackdropTruth {
    imaging::Plane Alpha;           // 0 = backdrop, 1 = person
    imaging::Rgb Foreground{0, 0};  // the person's colour without the backdrop, for compositing
    // Where the alpha can be trusted: near enough to clear backdrop that the
    // backdrop colour behind a pixel is interpolated, not guessed.
    imaging::BoolMask Trusted;
    double BackdropRms = 0;    // residual of the local backdrop colour over the clear backdrop
    double BackdropShare = 0;  // share of the frame used as backdrop samples

    // Empty when the frame's backdrop is not plain enough to unmix against (the
    // smooth surface leaves more than maxSurfaceRms, the local backdrop colour
    // more than maxLocalRms, or too little of the frame is backdrop); why is
    // written to reason.
    static std::optional<BackdropTruth> Make(const imaging::Rgb& image, double maxSurfaceRms, double maxLocalRms,
                                             std::string& reason);
};

}  // namespace velmaro::bench
