/*
 * Decodes a WebP image into RGBA8 and finds its orientation in two separate passes over the same
 * bytes. Decode takes the size from the header, checks it, and has libwebp write straight into the
 * bitmap's own buffer. ReadOrientation then opens the data with the demuxer and hands the EXIF
 * block to TiffBlock.
 */
#include "core/import/WebpCodec.h"

#include <cstring>

#include <webp/decode.h>
#include <webp/demux.h>

#include "base/Errors.h"
#include "core/imaging/LargeBuffer.h"
#include "core/import/DecodeLimits.h"
#include "core/import/TiffBlock.h"
#include "platform/FeatureLibrary.h"

namespace velmaro::imports {

namespace {

// libwebp's decoder and demuxer, bound when the first WebP file is decoded.
struct WebpApi {
    decltype(&WebPGetInfo) GetInfo = nullptr;
    decltype(&WebPDecodeRGBAInto) DecodeRgbaInto = nullptr;
    decltype(&WebPDemuxInternal) DemuxInternal = nullptr;
    decltype(&WebPDemuxGetChunk) DemuxGetChunk = nullptr;
    decltype(&WebPDemuxReleaseChunkIterator) DemuxReleaseChunkIterator = nullptr;
    decltype(&WebPDemuxDelete) DemuxDelete = nullptr;

    static const WebpApi& Get() {
        static const WebpApi api = [] {
            // Decoder and demuxer are separate libraries, so each name must be bound from the one
            // that exports it.
            const platform::FeatureLibrary decoder("WebP", VELMARO_WEBP_LIBRARY);
            const platform::FeatureLibrary demuxer("WebP", VELMARO_WEBPDEMUX_LIBRARY);
            WebpApi bound;
            decoder.Bind("WebPGetInfo", bound.GetInfo);
            decoder.Bind("WebPDecodeRGBAInto", bound.DecodeRgbaInto);
            demuxer.Bind("WebPDemuxInternal", bound.DemuxInternal);
            demuxer.Bind("WebPDemuxGetChunk", bound.DemuxGetChunk);
            demuxer.Bind("WebPDemuxReleaseChunkIterator", bound.DemuxReleaseChunkIterator);
            demuxer.Bind("WebPDemuxDelete", bound.DemuxDelete);
            return bound;
        }();
        return api;
    }
};

int32_t ReadOrientation(std::span<const uint8_t> data) {
    const WebpApi& api = WebpApi::Get();
    const WebPData webp{data.data(), data.size()};
    // What the header's inline WebPDemux does.
    WebPDemuxer* demux = api.DemuxInternal(&webp, 0, nullptr, WEBP_DEMUX_ABI_VERSION);
    // A container the demuxer cannot parse costs only the orientation; the pixels are already
    // decoded by then.
    if (demux == nullptr) {
        return 1;
    }
    int32_t orientation = 1;
    WebPChunkIterator chunk{};
    // Chunk numbers start at 1, so this asks for the first EXIF chunk. The iterator is released
    // only where this call succeeded.
    if (api.DemuxGetChunk(demux, "EXIF", 1, &chunk) != 0) {
        // The span points into memory the iterator refers to, so it is parsed before the release
        // below.
        std::span<const uint8_t> block(chunk.chunk.bytes, chunk.chunk.size);
        // The JPEG-style prefix may stand before the TIFF header. Left in, its 'E' would be taken
        // as the byte-order mark and all offsets would be off by 6.
        if (block.size() >= 6 && std::memcmp(block.data(), "Exif\0\0", 6) == 0) {
            block = block.subspan(6);
        }
        orientation = TiffBlock(block).Orientation();
        api.DemuxReleaseChunkIterator(&chunk);
    }
    api.DemuxDelete(demux);
    return orientation;
}

}  // namespace

DecodedBitmap WebpCodec::Decode(std::span<const uint8_t> data) {
    const WebpApi& api = WebpApi::Get();
    int width = 0, height = 0;
    if (api.GetInfo(data.data(), data.size(), &width, &height) == 0) {
        throw InvalidDataError("not a WebP image");
    }
    RequirePlausibleSize(width, height);
    imaging::Bitmap bitmap{width, height, imaging::LargeBuffer<uint8_t>(static_cast<size_t>(width) * height * 4)};
    // The stride of width * 4 means rows without padding, matching the buffer size allocated
    // above.
    if (api.DecodeRgbaInto(data.data(), data.size(), bitmap.Pixels.data(), bitmap.Pixels.size(), width * 4) ==
        nullptr) {
        throw InvalidDataError("damaged WebP image data");
    }
    return {std::move(bitmap), ReadOrientation(data)};
}

}  // namespace velmaro::imports
