#include "core/retouch/Retoucher.h"

#include "base/Errors.h"

namespace velmaro::retouch {

void Retoucher::Apply(imaging::Rgb&, const imaging::Landmarks&, const RetouchParams&) {
    throw NotSupportedError("not built yet");
}
void Retoucher::ApplyLook(imaging::Rgb&, const imaging::Plane&, const imaging::Landmarks&, const RetouchParams&) {
    throw NotSupportedError("not built yet");
}
void Retoucher::ApplyRoi(imaging::Rgb&, const imaging::Landmarks&, const RetouchParams&) {
    throw NotSupportedError("not built yet");
}
void Retoucher::SharpenLuma(imaging::Rgb&, const imaging::Plane&, int32_t, double) {
    throw NotSupportedError("not built yet");
}
void Retoucher::SmoothLowFrequency(imaging::Rgb&, const imaging::Plane&, int32_t, double) {
    throw NotSupportedError("not built yet");
}
void Retoucher::HealSpot(imaging::Rgb&, const SpotHeal&) { throw NotSupportedError("not built yet"); }

}  // namespace velmaro::retouch
