#include "core/develop/Developer.h"

#include <algorithm>
#include <cmath>

#include "base/Errors.h"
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

namespace velmaro::develop {

DevelopParams Developer::Estimate(const imaging::Rgb&, const imaging::Landmarks&, const imaging::Plane*,
                                  const std::optional<DevelopOptions>&) {
    throw NotSupportedError("not built yet");
}
void Developer::Apply(imaging::Rgb&, const DevelopParams&) { throw NotSupportedError("not built yet"); }
float Developer::Tone(float, float, float, float) { throw NotSupportedError("not built yet"); }
float Developer::Median(std::vector<float>&) { throw NotSupportedError("not built yet"); }
float Developer::Luma(const std::array<float, 3>&) { throw NotSupportedError("not built yet"); }
float Developer::Chroma(const std::array<float, 3>&) { throw NotSupportedError("not built yet"); }

}  // namespace velmaro::develop
