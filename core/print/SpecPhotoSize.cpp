/*
 * Copies a specification's id, name and print size over unchanged.
 */
#include "core/print/SpecPhotoSize.h"

namespace velmaro::print {

PhotoSize SpecPhotoSize::From(const PhotoSpec& spec) {
    return PhotoSize{spec.Id, spec.NameTr(), spec.Size.W, spec.Size.H};
}

}  // namespace velmaro::print
