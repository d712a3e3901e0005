/*
 * Moves JPEG bytes to the heap and ties their lifetime to a cairo surface through its destroy
 * callback.
 */
#include "core/print/CairoHandles.h"

#include "base/Errors.h"

namespace velmaro::print {

void AttachJpeg(cairo_surface_t* surface, std::vector<uint8_t> jpeg) {
    auto* owned = new std::vector<uint8_t>(std::move(jpeg));
    const cairo_status_t status = cairo_surface_set_mime_data(
        surface, CAIRO_MIME_TYPE_JPEG, owned->data(), owned->size(),
        [](void* data) { delete static_cast<std::vector<uint8_t>*>(data); }, owned);
    // On failure cairo has not taken the bytes and will not run the callback, so they are freed
    // here.
    if (status != CAIRO_STATUS_SUCCESS) {
        delete owned;
        throw IoError("JPEG verisi eklenemedi");
    }
}

}  // namespace velmaro::print
