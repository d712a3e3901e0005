/*
 * Compares the leading bytes with the signature of each supported format and hands the whole span
 * to the first codec that matches.
 */
#include "core/import/BitmapDecoder.h"

#include <cstring>

#include "base/Errors.h"
#include "core/import/BmpCodec.h"
#include "core/import/JpegCodec.h"
#include "core/import/PngCodec.h"
#include "core/import/TiffCodec.h"
#include "core/import/WebpCodec.h"

namespace velmaro::imports {

namespace {

bool StartsWith(std::span<const uint8_t> data, const char* magic, size_t length, size_t at = 0) {
    // The size test comes first, so short or empty data simply fails to match.
    return data.size() >= at + length && std::memcmp(data.data() + at, magic, length) == 0;
}

}  // namespace

DecodedBitmap BitmapDecoder::Decode(std::span<const uint8_t> data) {
    if (StartsWith(data, "\xFF\xD8\xFF", 3)) {
        return JpegCodec::Decode(data);
    }
    if (StartsWith(data, "\x89PNG\r\n\x1A\n", 8)) {
        return PngCodec::Decode(data);
    }
    // Bytes 4 to 7 hold the RIFF chunk size, which varies, so they are skipped.
    if (StartsWith(data, "RIFF", 4) && StartsWith(data, "WEBP", 4, 8)) {
        return WebpCodec::Decode(data);
    }
    // The signatures contain a zero byte, hence explicit lengths and memcmp.
    if (StartsWith(data, "II*\0", 4) || StartsWith(data, "MM\0*", 4)) {
        return TiffCodec::Decode(data);
    }
    if (StartsWith(data, "BM", 2)) {
        return BmpCodec::Decode(data);
    }
    throw InvalidDataError("unknown image format");
}

}  // namespace velmaro::imports
