#include "core/import/JpegCodec.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>  // the warning codes, after jpeglib.h

#include "base/Errors.h"
#include "core/imaging/LargeBuffer.h"
#include "core/import/DecodeLimits.h"
#include "core/import/ExifReader.h"
#include "core/import/TiffBlock.h"

namespace velmaro::import {

namespace {

// libjpeg reports fatal errors through a callback that must not return; the
// jump lands in the one function that owns the decompressor. Everything that
// lives across the jump is reached through a pointer fixed before it.
struct Session {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};
    bool created = false;
    TruncatedJpeg truncated = TruncatedJpeg::Refuse;
    bool inImageData = false;  // past the headers, in the compressed pixels
    bool endedEarly = false;   // the data ran out before the image was complete
    imaging::Bitmap bitmap;
    std::vector<uint8_t> cmykRow;
    std::vector<JSAMPROW> rows;

    ~Session() {
        if (created) {
            jpeg_destroy_decompress(&info);
        }
    }
};

void FailFatally(j_common_ptr info) {
    auto* session = static_cast<Session*>(info->client_data);
    (*info->err->format_message)(info, session->message);
    std::longjmp(session->jump, 1);
}

// libjpeg's warnings that mean some pixels were made up rather than decoded: the
// data ended early, or the compressed data is corrupt (bytes left over or missing
// where a segment ends count only inside the image data). Other warnings change
// no pixel.
bool MeansMadeUpPixels(int code, bool inImageData) {
    switch (code) {
        case JWRN_JPEG_EOF:
        case JWRN_HIT_MARKER:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_ARITH_BAD_CODE:
        case JWRN_MUST_RESYNC:
        case JWRN_BOGUS_PROGRESSION:
            return true;
        case JWRN_EXTRANEOUS_DATA:
            return inImageData;
        default:
            return false;
    }
}

// Warnings (level -1) that mean damage end the decode like a fatal error; a cut
// file may pass where the caller accepts truncated data. Trace messages are dropped.
void OnMessage(j_common_ptr info, int level) {
    auto* session = static_cast<Session*>(info->client_data);
    const int code = info->err->msg_code;
    if (level >= 0 || !MeansMadeUpPixels(code, session->inImageData)) {
        return;
    }
    session->endedEarly = session->endedEarly || code == JWRN_JPEG_EOF;
    const bool truncation = session->endedEarly && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER);
    if (truncation && session->truncated == TruncatedJpeg::Accept) {
        return;
    }
    FailFatally(info);
}

void Open(Session& s, std::span<const uint8_t> data, int32_t eighths) {
    s.info.err = jpeg_std_error(&s.errors);
    s.errors.error_exit = FailFatally;
    s.errors.emit_message = OnMessage;
    s.info.client_data = &s;
    jpeg_create_decompress(&s.info);
    s.created = true;
    jpeg_mem_src(&s.info, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&s.info, TRUE);
    s.inImageData = true;
    RequirePlausibleSize(s.info.image_width, s.info.image_height);
    s.info.scale_num = static_cast<unsigned>(eighths);
    s.info.scale_denom = 8;
}

bool IsCmyk(const jpeg_decompress_struct& info) {
    return info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
}

void CmykToRgba(const uint8_t* cmyk, uint8_t* rgba, JDIMENSION width, bool inverted) {
    for (JDIMENSION x = 0; x < width; ++x) {
        const uint8_t* p = cmyk + x * 4;
        for (int c = 0; c < 3; ++c) {
            const unsigned ink = inverted ? p[c] : 255u - p[c];
            const unsigned key = inverted ? p[3] : 255u - p[3];
            rgba[x * 4 + c] = static_cast<uint8_t>((ink * key + 127) / 255);
        }
        rgba[x * 4 + 3] = 255;
    }
}

// Runs the decode; returns false after a fatal libjpeg error (message in the session).
bool DecodeInto(Session* s, std::span<const uint8_t> data, int32_t eighths) {
    if (setjmp(s->jump) != 0) {
        return false;
    }
    Open(*s, data, eighths);
    s->info.out_color_space = IsCmyk(s->info) ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&s->info);
    const JDIMENSION width = s->info.output_width, height = s->info.output_height;
    s->bitmap.Width = static_cast<int32_t>(width);
    s->bitmap.Height = static_cast<int32_t>(height);
    s->bitmap.Pixels = imaging::LargeBuffer<uint8_t>(static_cast<size_t>(width) * height * 4);
    if (s->info.out_color_space == JCS_CMYK) {
        s->cmykRow.resize(static_cast<size_t>(width) * 4);
        JSAMPROW row = s->cmykRow.data();
        while (s->info.output_scanline < height) {
            uint8_t* target = s->bitmap.Pixels.data() + static_cast<size_t>(s->info.output_scanline) * width * 4;
            if (jpeg_read_scanlines(&s->info, &row, 1) != 1) {
                break;
            }
            CmykToRgba(row, target, width, s->info.saw_Adobe_marker);
        }
        jpeg_finish_decompress(&s->info);
        return true;
    }
    s->rows.resize(height);
    for (JDIMENSION y = 0; y < height; ++y) {
        s->rows[y] = s->bitmap.Pixels.data() + static_cast<size_t>(y) * width * 4;
    }
    while (s->info.output_scanline < height) {
        const JDIMENSION line = s->info.output_scanline;
        if (jpeg_read_scanlines(&s->info, s->rows.data() + line, height - line) == 0) {
            break;
        }
    }
    jpeg_finish_decompress(&s->info);  // reads to the end marker: damage after the last row shows too
    return true;
}

bool ReadHeaderInto(Session* s, std::span<const uint8_t> data, int32_t eighths) {
    if (setjmp(s->jump) != 0) {
        return false;
    }
    Open(*s, data, eighths);
    jpeg_calc_output_dimensions(&s->info);
    return true;
}

ImageSize HeaderSize(std::span<const uint8_t> data, int32_t eighths) {
    auto session = std::make_unique<Session>();
    if (!ReadHeaderInto(session.get(), data, eighths)) {
        throw InvalidDataError(session->message);
    }
    return {static_cast<int32_t>(session->info.output_width), static_cast<int32_t>(session->info.output_height)};
}

void RequireEighths(int32_t eighths) {
    if (eighths < 1 || eighths > 8) {
        throw ArgumentError("JPEG scale outside 1/8..8/8");
    }
}

}  // namespace

ImageSize JpegCodec::ReadSize(std::span<const uint8_t> data) { return HeaderSize(data, 8); }

ImageSize JpegCodec::ScaledSize(std::span<const uint8_t> data, int32_t eighths) {
    RequireEighths(eighths);
    return HeaderSize(data, eighths);
}

int32_t JpegCodec::NearestEighths(float scale) {
    if (!(scale > 0.0f)) {
        return 1;
    }
    return static_cast<int32_t>(std::clamp(std::floor(scale * 8.0f + 0.5f), 1.0f, 8.0f));
}

DecodedBitmap JpegCodec::Decode(std::span<const uint8_t> data, int32_t eighths, TruncatedJpeg truncated) {
    RequireEighths(eighths);
    auto session = std::make_unique<Session>();
    session->truncated = truncated;
    if (!DecodeInto(session.get(), data, eighths)) {
        throw InvalidDataError(session->message);
    }
    const auto exif = ExifReader::JpegExifBlock(data);
    return {std::move(session->bitmap), exif ? TiffBlock(*exif).Orientation() : 1};
}

}  // namespace velmaro::import
