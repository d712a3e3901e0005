#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/contracts/MatteOptions.h"
#include "core/imaging/Img.h"
#include "core/imaging/Rgb.h"
#include "core/matte/MatteNetworks.h"

namespace velmaro::matte {

// A pixel box, end-exclusive.
struct HairBox {
    int32_t X0 = 0;
    int32_t Y0 = 0;
    int32_t X1 = 0;
    int32_t Y1 = 0;

    int32_t W() const { return X1 - X0; }
    int32_t H() const { return Y1 - Y0; }
    int64_t Area() const { return static_cast<int64_t>(W()) * H(); }
    HairBox Union(const HairBox& other) const;

    bool operator==(const HairBox&) const = default;
};

// A hair region or tile: its summed cell activity and its box.
struct HairRegion {
    double Mass = 0;
    HairBox Box;

    bool operator==(const HairRegion&) const = default;
};

struct HairTiles {
    std::vector<HairRegion> Chosen;
    int64_t CandidateArea = 0;  // summed area of every candidate tile
};

struct HairPlusResult {
    imaging::Plane Alpha;
    int64_t Pixels = 0;
    int32_t Tiles = 0;
};

// The hair measure and the tile-wise re-matting of frizzy hair with the trimap
// network. Every input is at the matting's working size: the image, the edge
// alpha, the trimap (1, 0.5, 0) and the head weight.
class HairRefiner {
public:
    // Checks the hair options once: positive cell, tile, margin, tile count, side
    // limits and pixel budget, and a tile larger than twice the margin; an argument
    // error otherwise.
    HairRefiner(const MatteNetworks& networks, const MatteOptions& options);

    // How much fine hair edge the head has (summed activity of hot cells per cell
    // row of face height).
    double Frizz(const imaging::Plane& trimap, const imaging::Plane& alpha, const imaging::Plane& headWeight, int32_t w,
                 int32_t h, float faceHeight) const;

    // The hair regions re-matted tile by tile and blended into the edge alpha.
    HairPlusResult Refine(const imaging::Rgb& image, const imaging::Plane& edgeAlpha, const imaging::Plane& trimap,
                          const imaging::Plane& headWeight) const;

    // The chosen tiles at the size of the planes given.
    HairTiles Boxes(const imaging::Plane& trimap, const imaging::Plane& alpha, const imaging::Plane& headWeight,
                    int32_t w, int32_t h) const;

    // Tiles of one axis over [a, b): overlapping spans whose first starts at a and
    // whose last ends at b. Needs tile > overlap >= 0 (an argument error otherwise).
    static std::vector<std::pair<int32_t, int32_t>> Spans(int32_t a, int32_t b, int32_t tile, int32_t overlap);

    const MatteOptions& Options() const { return options_; }

private:
    const MatteNetworks& networks_;
    MatteOptions options_;
};

}  // namespace velmaro::matte
