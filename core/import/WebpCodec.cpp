#include "core/import/WebpCodec.h"

#include <cstring>

#include <webp/decode.h>
#include <webp/demux.h>

#include "base/Errors.h"
#include "core/imaging/LargeBuffer.h"
#include "core/import/DecodeLimits.h"
#include "core/import/TiffBlock.h"

namespace velmaro::import {

namespace {

int32_t ReadOrientation(std::span<const uint8_t> data) {
    const WebPData webp{data.data(), data.size()};
    WebPDemuxer* demux = WebPDemux(&webp);
    if (demux == nullptr) {
        return 1;
    }
    int32_t orientation = 1;
    WebPChunkIterator chunk{};
    if (WebPDemuxGetChunk(demux, "EXIF", 1, &chunk) != 0) {
        std::span<const uint8_t> block(chunk.chunk.bytes, chunk.chunk.size);
        if (block.size() >= 6 && std::memcmp(block.data(), "Exif\0\0", 6) == 0) {
            block = block.subspan(6);
        }
        orientation = TiffBlock(block).Orientation();
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    WebPDemuxDelete(demux);
    return orientation;
}

}  // namespace

DecodedBitmap WebpCodec::Decode(std::span<const uint8_t> data) {
    int width = 0, height = 0;
    if (WebPGetInfo(data.data(), data.size(), &width, &height) == 0) {
        throw InvalidDataError("not a WebP image");
    }
    RequirePlausibleSize(width, height);
    imaging::Bitmap bitmap{width, height, imaging::LargeBuffer<uint8_t>(static_cast<size_t>(width) * height * 4)};
    if (WebPDecodeRGBAInto(data.data(), data.size(), bitmap.Pixels.data(), bitmap.Pixels.size(), width * 4) ==
        nullptr) {
        throw InvalidDataError("damaged WebP image data");
    }
    return {std::move(bitmap), ReadOrientation(data)};
}

}  // namespace velmaro::import
