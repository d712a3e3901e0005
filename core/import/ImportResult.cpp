#include "core/import/ImportResult.h"

#include <charconv>

#include "core/import/ImportOptions.h"

namespace velmaro::import {

namespace {

template <typename Number>
std::string Text(Number value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

std::string Text(bool value) { return value ? "True" : "False"; }

}  // namespace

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

std::string ToText(const ImportOptions& o) {
    return "ImportOptions { RawHalfSize = " + Text(o.RawHalfSize) + ", RawCameraWb = " + Text(o.RawCameraWb) +
           ", RawRender = " + Text(o.RawRender) + " }";
}

bool ImportResult::operator==(const ImportResult& o) const {
    return Image.SharesPixelsWith(o.Image) && Format == o.Format && Path == o.Path && Sha256 == o.Sha256 &&
           FileSize == o.FileSize && OriginalWidth == o.OriginalWidth && OriginalHeight == o.OriginalHeight &&
           HalfSize == o.HalfSize && DecodeMs == o.DecodeMs && ExifOrientation == o.ExifOrientation;
}

std::string ToText(const ImportResult& r) {
    const std::string image = "SourceImage " + Text(r.Image.Width()) + "x" + Text(r.Image.Height()) + " " +
                              Text(r.Image.BitsPerChannel()) + "-bit";
    return "ImportResult { Image = " + image + ", Format = " + std::string(ToText(r.Format)) + ", Path = " + r.Path +
           ", Sha256 = " + r.Sha256 + ", FileSize = " + Text(r.FileSize) + ", OriginalWidth = " +
           Text(r.OriginalWidth) + ", OriginalHeight = " + Text(r.OriginalHeight) + ", HalfSize = " +
           Text(r.HalfSize) + ", DecodeMs = " + Text(r.DecodeMs) + ", ExifOrientation = " + Text(r.ExifOrientation) +
           " }";
}

}  // namespace velmaro::import
