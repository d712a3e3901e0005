/*
 * Pairs colour with alpha, checking the sizes on the members because the parameters are already
 * moved from.
 */
#include "core/imaging/MasterImage.h"

#include "base/Errors.h"

namespace velmaro::imaging {

MasterImage::MasterImage(imaging::Rgb colour, Plane alpha) : Rgb(std::move(colour)), Alpha(std::move(alpha)) {
    if (Alpha.size() != static_cast<size_t>(Rgb.Width) * static_cast<size_t>(Rgb.Height)) {
        throw ArgumentError("alpha size");
    }
}

}  // namespace velmaro::imaging
