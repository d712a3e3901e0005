#include "core/import/RawImport.h"

#include "core/contracts/Errors.h"
#include "core/import/DngTags.h"

#include <utility>

namespace velmaro::import {
namespace {

constexpr const char* RawRefused = "RAW desteği yok: velmaro_raw/libraw yerel kütüphanesi bulunamadı";

}  // namespace

int32_t RawImport::OrientationFromFlip(int32_t flip) {
    switch (flip) {
        case 3: return 3;
        case 5: return 8;
        case 6: return 6;
        default: return 1;
    }
}

RawImportResult RawImport::Load(const LibRaw& raw, const std::filesystem::path& path, bool halfSize, bool cameraWb,
                                bool render) {
    if (!raw.IsAvailable()) {
        throw NotSupportedError(RawRefused);
    }
    RawDecodeOptions options;
    options.HalfSize = halfSize;
    options.CameraWb = cameraWb;
    RawDecodeResult decoded = raw.Decode(path, options);

    RawImportResult result;
    if (render) {
        result.Render = RawRender::Apply(decoded.Image, DngTags::Read(path), decoded.Info.Flip);
    }
    result.ExifOrientation = OrientationFromFlip(decoded.Info.Flip);
    bool quarterTurn = decoded.Info.Flip == 5 || decoded.Info.Flip == 6;
    result.OriginalWidth = quarterTurn ? decoded.Info.Height : decoded.Info.Width;
    result.OriginalHeight = quarterTurn ? decoded.Info.Width : decoded.Info.Height;
    result.Image = std::move(decoded.Image);
    result.Raw = std::move(decoded.Info);
    return result;
}

}  // namespace velmaro::import
