#include "core/develop/Developer.h"

#include <algorithm>
#include <cmath>

#include "core/imaging/Srgb.h"

namespace velmaro::develop {

using imaging::Srgb;

double Developer::ExposureTarget(double faceLstar, const DevelopOptions& options) {
    if (faceLstar < options.FaceLstarMin) {
        return std::max(options.FaceLstarLift, options.FaceLstarMin);
    }
    return std::min(faceLstar, options.FaceLstarMax);
}

double Developer::PredictFaceLstar(double faceLstar, const std::optional<DevelopOptions>& options) {
    const DevelopOptions o = options.value_or(DevelopOptions{});
    if (std::isnan(faceLstar) || !o.AutoExposure) {
        return faceLstar;
    }
    const double target = ExposureTarget(faceLstar, o);
    if (target == faceLstar) {
        return faceLstar;
    }
    const double linear = Srgb::LinFromLstar(faceLstar);
    const double ev = std::clamp(std::log2(Srgb::LinFromLstar(target) / std::max(0.000001, linear)), -o.MaxEv, o.MaxEv);
    return Srgb::Lstar(std::exp2(ev) * linear);
}

}  // namespace velmaro::develop
