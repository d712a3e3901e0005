/*
 * Compares import results and prints them as one line of text.
 */
#include "core/import/ImportResult.h"

#include "core/import/RecordText.h"

namespace velmaro::imports {

bool ImportResult::operator==(const ImportResult& o) const {
    // Shared pixels are necessary but not enough: the other fields must match too, DecodeMs
    // included, so a copy with a different timing is unequal.
    return Image.SharesPixelsWith(o.Image) && Format == o.Format && Path == o.Path && Sha256 == o.Sha256 &&
           FileSize == o.FileSize && OriginalWidth == o.OriginalWidth && OriginalHeight == o.OriginalHeight &&
           HalfSize == o.HalfSize && DecodeMs == o.DecodeMs && ExifOrientation == o.ExifOrientation && Raw == o.Raw &&
           RawRender == o.RawRender;
}

std::string ToText(const ImportResult& r) {
    // An absent Raw or RawRender prints as nothing after its equals sign, as in "Raw = , DecodeMs
    // = ", so the field names stay in place.
    return "ImportResult { Image = " + RecordText(r.Image) + ", Format = " + std::string(ToText(r.Format)) +
           ", Path = " + r.Path + ", Sha256 = " + r.Sha256 + ", FileSize = " + RecordText(r.FileSize) +
           ", OriginalWidth = " + RecordText(r.OriginalWidth) + ", OriginalHeight = " + RecordText(r.OriginalHeight) +
           ", HalfSize = " + RecordText(r.HalfSize) + ", Raw = " + (r.Raw ? ToText(*r.Raw) : "") +
           ", DecodeMs = " + RecordText(r.DecodeMs) + ", ExifOrientation = " + RecordText(r.ExifOrientation) +
           ", RawRender = " + (r.RawRender ? ToText(*r.RawRender) : "") + " }";
}

}  // namespace velmaro::imports
