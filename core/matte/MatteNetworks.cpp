#include "core/matte/MatteNetworks.h"

#include "base/Errors.h"

namespace velmaro::matte {

std::pair<int32_t, int32_t> MatteNetworks::PortraitSize(int32_t, int32_t) { throw NotSupportedError("not built yet"); }
imaging::Plane MatteNetworks::Modnet(const imaging::Rgb&) const { throw NotSupportedError("not built yet"); }
imaging::Plane MatteNetworks::BiRefNet(const imaging::Rgb&) const { throw NotSupportedError("not built yet"); }
std::vector<float> MatteNetworks::VitMatte(std::vector<float>&, int32_t, int32_t) const {
    throw NotSupportedError("not built yet");
}

}  // namespace velmaro::matte
