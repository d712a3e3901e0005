/*
 * Compares preview results and writes them as one line of text for display or logs.
 */
#include "core/import/PreviewResult.h"

#include "core/import/RecordText.h"

namespace velmaro::imports {

bool PreviewResult::operator==(const PreviewResult& o) const {
    // The pixel identity test comes first and settles most comparisons cheaply. The timings count
    // too, so two separate loads of one file are not equal, while a copy equals its source.
    return Image.SharesPixelsWith(o.Image) && Path == o.Path && Raw == o.Raw && ExifOrientation == o.ExifOrientation &&
           FullResFactor == o.FullResFactor && ScoreCapable == o.ScoreCapable && EmbeddedWidth == o.EmbeddedWidth &&
           EmbeddedHeight == o.EmbeddedHeight && ExtractMs == o.ExtractMs && TotalMs == o.TotalMs;
}

// The nested RawInfo is written by its own ToText; the path goes in unescaped.
std::string ToText(const PreviewResult& r) {
    return "PreviewResult { Image = " + RecordText(r.Image) + ", Path = " + r.Path + ", Raw = " + ToText(r.Raw) +
           ", ExifOrientation = " + RecordText(r.ExifOrientation) + ", FullResFactor = " + RecordText(r.FullResFactor) +
           ", ScoreCapable = " + RecordText(r.ScoreCapable) + ", EmbeddedWidth = " + RecordText(r.EmbeddedWidth) +
           ", EmbeddedHeight = " + RecordText(r.EmbeddedHeight) + ", ExtractMs = " + RecordText(r.ExtractMs) +
           ", TotalMs = " + RecordText(r.TotalMs) + " }";
}

}  // namespace velmaro::imports
