/*
 * The constructor throws rather than leave library_ null, which lets Symbol dereference it
 * unchecked. A failed load and an absent export both end in Missing, so callers see one kind of
 * error.
 */
#include "core/import/CodecLibrary.h"

#include "base/Errors.h"

namespace velmaro::import {

CodecLibrary::CodecLibrary(std::string format, std::string fileName)
    : format_(std::move(format)), fileName_(std::move(fileName)) {
    std::string ignored;
    library_ = platform::NativeLibrary::LoadByName(fileName_, &ignored);
    if (!library_) Missing();
}

void* CodecLibrary::Symbol(const char* name) const {
    void* address = library_->Symbol(name);
    if (address == nullptr) Missing();
    return address;
}

void CodecLibrary::Missing() const {
    throw NotSupportedError(format_ + " desteği yok: " + fileName_ + " yerel kütüphanesi bulunamadı");
}

}  // namespace velmaro::import
