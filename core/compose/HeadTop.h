#pragma once

// The visible top of the head as an office measures it: the first row whose band
// around the head's centre holds solid alpha, from the hair down. A hat or a tall
// head cover is not hair: rows above a limit over the skull estimate are not
// searched, so such a head ends at that limit.

#include <array>
#include <cstdint>

#include "core/contracts/Recipe.h"
#include "core/imaging/Img.h"

namespace velmaro::compose {

class HeadTop {
public:
    // How far hair may rise above the skull estimate, in heights of the skull head
    // (chin to skull crown). Hair stands a few centimetres above the skull of a
    // head of some 23 cm; more than this is a hat or a head cover.
    static constexpr double HatLimitHeads = 0.25;
    // Half width of the band searched for hair, in skull heads.
    static constexpr double BandHeads = 0.3;

    // The skull crown's row, or the framing crown's when the geometry has no skull estimate.
    static double SkullY(const GeometryInfo& geometry);

    // The highest row (master pixels) that still counts as hair: the skull crown
    // raised by HatLimitHeads of the skull head.
    static double LimitY(const GeometryInfo& geometry);

    // The first row y in from..limit-1 (clipped to the plane) whose band
    // cx +- halfWidth holds at least max(3, band width / 20) pixels of alpha > 0.5;
    // NaN when none does.
    static double FirstSolidRow(const imaging::Plane& alpha, int32_t w, int32_t h, double cx, double halfWidth,
                                double from, double limit);
};

}  // namespace velmaro::compose
