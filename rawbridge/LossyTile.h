#pragma once

#include <cstdint>
#include <span>

namespace velmaro::rawbridge {

// Whether one tile of a lossy DNG (a JPEG) decodes whole: no fatal error and
// none of libjpeg's warnings that mean made-up pixels (data ending early,
// corrupt data), and no larger than the picture it belongs to. LibRaw's own
// loader only prints those warnings and keeps the grey it filled in.
bool LossyTileDecodes(std::span<const uint8_t> tile, uint32_t maxWidth, uint32_t maxHeight);

}  // namespace velmaro::rawbridge
