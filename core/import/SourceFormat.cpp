/*
 * Gives each source format a fixed name; a number outside the enum reads as "Other" instead of
 * failing.
 */
#include "core/import/SourceFormat.h"

namespace velmaro::imports {

std::string_view ToText(SourceFormat format) {
    switch (format) {
        case SourceFormat::Jpeg: return "Jpeg";
        case SourceFormat::Png: return "Png";
        case SourceFormat::Heic: return "Heic";
        case SourceFormat::Raw: return "Raw";
        case SourceFormat::Other: return "Other";
    }
    return "Other";
}

}  // namespace velmaro::imports
