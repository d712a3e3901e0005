#pragma once

#include "core/print/PrintRecords.h"
#include "core/specs/PhotoSpec.h"

namespace velmaro::print {

// The printable size of a photo specification: its id, Turkish name and print size.
struct SpecPhotoSize {
    static PhotoSize From(const PhotoSpec& spec);
};

}  // namespace velmaro::print
