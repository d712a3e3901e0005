#pragma once

#include "core/import/LibRawNative.h"
#include "core/import/RawInfo.h"
#include "core/import/RawPixels.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velmaro::imports {

// How LibRaw made a file's capture time stamp: from the camera's wall-clock text
// read in this process's time zone, or from the camera's own count of seconds.
enum class RawClock { LocalZone, CameraSeconds };

struct RawDecodeResult {
    RawPixels Image;  // in the file's display orientation
    RawInfo Info;     // the file's facts (its Width/Height are the file's, not the image's)

    bool operator==(const RawDecodeResult&) const = default;
};

struct LargestJpegResult {
    RawInfo Info;
    std::optional<std::vector<uint8_t>> Bytes;  // the preview's JPEG, none when no usable preview
    std::optional<EmbeddedPreview> Chosen;
    std::vector<EmbeddedPreview> Previews;

    bool operator==(const LargestJpegResult&) const = default;
};

// The RAW facade the program uses: reads facts, decodes and extracts embedded
// previews of camera RAW and DNG files through the bridge library. Each call opens
// its own bridge handle and closes it before returning, so calls may run on
// different threads at once.
class LibRaw {
public:
    // Over an already resolved bridge; null means no bridge.
    explicit LibRaw(std::shared_ptr<const LibRawNative> native);

    // The process's facade: the bridge found through VELMARO_NATIVE, the
    // program's folders and the default search, resolved once on first use.
    static const LibRaw& Shared();

    // True when a bridge loaded and speaks interface version 2.
    bool IsAvailable() const { return available_; }
    // LibRaw's version text; "unavailable" without a bridge, "?" when it gives none.
    std::string Version() const;

    RawInfo ReadInfo(const std::filesystem::path& path) const;
    RawDecodeResult Decode(const std::filesystem::path& path,
                           const std::optional<RawDecodeOptions>& options = {}) const;
    // The same from the file's bytes in memory; name is the file's path, for messages.
    RawDecodeResult Decode(std::span<const uint8_t> bytes, const std::filesystem::path& name,
                           const std::optional<RawDecodeOptions>& options = {}) const;
    LargestJpegResult LargestJpeg(const std::filesystem::path& path) const;

    // The mean of every 2x2 block, rounded half up; an odd last row or column is dropped.
    static RawPixels Bin2x2(const uint16_t* samples, int32_t width, int32_t height);
    // The bridge's info record as a RawInfo; the clock says how its time stamp was made.
    static RawInfo ToInfo(const vmr_info& info, RawClock clock);

private:
    LibRawNative::Handle Open(const std::filesystem::path& path) const;
    LibRawNative::Handle Open(std::span<const uint8_t> bytes, const std::filesystem::path& name) const;
    LibRawNative::Handle Opened(LibRawNative::Handle handle, int32_t error, const std::filesystem::path& name) const;
    RawDecodeResult DecodeOpened(vmr_handle handle, RawClock clock, const std::filesystem::path& name,
                                 const std::optional<RawDecodeOptions>& options) const;
    RawInfo ToInfo(vmr_handle handle, RawClock clock) const;
    std::vector<EmbeddedPreview> ListPreviews(vmr_handle handle) const;
    const LibRawNative& Native() const;

    std::shared_ptr<const LibRawNative> native_;
    bool available_ = false;
};

}  // namespace velmaro::imports
