/*
 * Loads a library on construction and resolves its exports through Symbol, with both failures
 * ending in Missing. A constructed object therefore holds a loaded library, and Symbol can use
 * library_ without a null check.
 */
#include "platform/FeatureLibrary.h"

#include "base/Errors.h"

namespace velmaro::platform {

FeatureLibrary::FeatureLibrary(std::string feature, std::string fileName)
    : feature_(std::move(feature)), fileName_(std::move(fileName)) {
    std::string ignored;
    library_ = NativeLibrary::LoadByName(fileName_, &ignored);
    if (!library_) Missing();
}

void* FeatureLibrary::Symbol(const char* name) const {
    void* address = library_->Symbol(name);
    if (address == nullptr) Missing();
    return address;
}

void FeatureLibrary::Missing() const {
    throw NotSupportedError(feature_ + " desteği yok: " + fileName_ + " yerel kütüphanesi bulunamadı");
}

}  // namespace velmaro::platform
