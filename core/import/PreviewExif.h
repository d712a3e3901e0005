#pragma once

#include <cstdint>
#include <vector>

namespace velmaro::imports {

// Sets every Orientation entry of a JPEG's first Exif block to 1 (upright), in place.
// Used on RAW previews: LibRaw writes the RAW file's orientation into the preview
// it hands out, and the program already turns the preview by that orientation.
// Bytes without such a tag are left as they are.
void ResetExifOrientation(std::vector<uint8_t>& jpeg);

}  // namespace velmaro::imports
