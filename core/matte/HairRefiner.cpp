#include "core/matte/HairRefiner.h"

#include "base/Errors.h"

namespace velmaro::matte {

HairBox HairBox::Union(const HairBox&) const { throw NotSupportedError("not built yet"); }
HairRefiner::HairRefiner(const MatteNetworks& networks, const MatteOptions& options)
    : networks_(networks), options_(options) {}
double HairRefiner::Frizz(const imaging::Plane&, const imaging::Plane&, const imaging::Plane&, int32_t, int32_t,
                          float) const {
    throw NotSupportedError("not built yet");
}
HairPlusResult HairRefiner::Refine(const imaging::Rgb&, const imaging::Plane&, const imaging::Plane&,
                                   const imaging::Plane&) const {
    throw NotSupportedError("not built yet");
}
HairTiles HairRefiner::Boxes(const imaging::Plane&, const imaging::Plane&, const imaging::Plane&, int32_t,
                             int32_t) const {
    throw NotSupportedError("not built yet");
}
std::vector<std::pair<int32_t, int32_t>> HairRefiner::Spans(int32_t, int32_t, int32_t, int32_t) {
    throw NotSupportedError("not built yet");
}

}  // namespace velmaro::matte
