#pragma once

#include <string>

namespace velmaro::imports {

// Choices for RAW imports; ordinary images ignore them. No options means all true.
struct ImportOptions {
    bool RawHalfSize = true;
    bool RawCameraWb = true;
    bool RawRender = true;

    bool operator==(const ImportOptions&) const = default;
};

std::string ToText(const ImportOptions& options);

}  // namespace velmaro::imports
