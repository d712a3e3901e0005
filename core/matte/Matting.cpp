#include "core/matte/Matting.h"

#include "base/Errors.h"

namespace velmaro::matte {

MatteResult Matting::Run(const imaging::Rgb&, float, float, const std::optional<MatteOptions>&) const {
    throw NotSupportedError("matting is not built yet");
}

imaging::Rgb Matting::EstimateForeground(const imaging::Rgb&, const imaging::Plane&) {
    throw NotSupportedError("matting is not built yet");
}

}  // namespace velmaro::matte
