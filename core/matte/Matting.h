#pragma once

#include <optional>

#include "core/contracts/MatteOptions.h"
#include "core/imaging/Landmarks.h"
#include "core/imaging/Rgb.h"
#include "core/matte/MatteNetworks.h"
#include "core/matte/MatteResult.h"
#include "core/models/OrtPool.h"

namespace velmaro::matte {

// Separates the person from the backdrop: the portrait network with a guided edge
// and, for frizzy hair, the tile-wise hair refinement; or the precise network.
// One instance serves every call on its pool; calls keep no state of their own.
class Matting {
public:
    explicit Matting(models::OrtPool& pool) : networks_(pool) {}

    // faceTop and faceHeight are in image pixels (the smallest y of the first 468
    // mesh points and their y extent). The image is not changed. A missing model
    // file fails as the pool reports it; invalid hair options fail with an
    // argument error before any network runs.
    MatteResult Run(const imaging::Rgb& image, float faceTop, float faceHeight,
                    const std::optional<MatteOptions>& options = std::nullopt) const;

    // As above with the face mesh in image pixels (face top and height come from
    // its first 468 points), which lets the photo decide: in the default mode the
    // uncertain band is widened around the hair and its alpha taken from the
    // photo's own colours, backdrop-coloured things beside the person outside the
    // head and shoulders become backdrop, and in both modes only what is connected
    // to the face stays.
    MatteResult Run(const imaging::Rgb& image, const imaging::Landmarks& mesh,
                    const std::optional<MatteOptions>& options = std::nullopt) const;

    // Two blur-fusion passes: the person's colours without the backdrop bleeding in.
    static imaging::Rgb EstimateForeground(const imaging::Rgb& image, const imaging::Plane& alpha);

    const MatteNetworks& Networks() const { return networks_; }

private:
    MatteResult RunWith(const imaging::Rgb& image, float faceTop, float faceHeight, const imaging::Landmarks* mesh,
                        const std::optional<MatteOptions>& options) const;

    MatteNetworks networks_;
};

}  // namespace velmaro::matte
