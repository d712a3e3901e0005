#pragma once

#include <cstdint>
#include <string_view>

namespace velmaro::imports {

// Stored as its number.
enum class SourceFormat : int32_t { Jpeg = 0, Png = 1, Heic = 2, Raw = 3, Other = 4 };

std::string_view ToText(SourceFormat format);

}  // namespace velmaro::imports
