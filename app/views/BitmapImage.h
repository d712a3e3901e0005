#pragma once

#include <QImage>

#include "core/imaging/Bitmap.h"

namespace velmaro::ui {

// A decoded picture as a window draws it (a deep copy: the bitmap may go).
inline QImage ImageOf(const imaging::Bitmap& bitmap) {
    if (bitmap.Width <= 0 || bitmap.Height <= 0) return {};
    return QImage(bitmap.Pixels.data(), bitmap.Width, bitmap.Height, bitmap.Width * 4, QImage::Format_RGBA8888).copy();
}

}  // namespace velmaro::ui
