/*
 * Writes the import options as one readable line, leaving the form of each value to RecordText.
 */
#include "core/import/ImportOptions.h"

#include "core/import/RecordText.h"

namespace velmaro::imports {

std::string ToText(const ImportOptions& o) {
    return "ImportOptions { RawHalfSize = " + RecordText(o.RawHalfSize) +
           ", RawCameraWb = " + RecordText(o.RawCameraWb) + ", RawRender = " + RecordText(o.RawRender) + " }";
}

}  // namespace velmaro::imports
