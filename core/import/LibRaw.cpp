/*
 * Reads the facts, pixels and embedded JPEG previews of camera RAW files through the bridge in
 * LibRawNative. A call opens a handle, turning a failure into an exception, then looks at the
 * file's first bytes to learn how its time stamp must be read. Both ways of decoding hand the open
 * handle to one routine that fetches the facts, runs the bridge, checks the shape of the output
 * and copies or halves it. Results hold their own copies, so they stay valid once the handle is
 * closed. Without a usable bridge, opening throws before the file is touched.
 */
#include "core/import/LibRaw.h"

#include "base/Errors.h"
#include "core/imaging/Par.h"
#include "core/import/PreviewExif.h"
#include "platform/Environment.h"
#include "platform/NativeLibrary.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>

namespace velmaro::imports {
namespace {

// Room offered to the bridge for preview entries; a preview past the eighth is neither listed nor
// considered as the largest JPEG.
constexpr int32_t ListCapacity = 8;

// A field filled to its last byte has no terminating zero, so the length is bounded by the array's
// size.
template <size_t N>
std::string Text(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// The leading bytes that tell a file's container apart.
using FileHead = std::array<uint8_t, 14>;

// Input shorter than 14 bytes leaves zeros at the end, so IsCiff can read its fixed offsets
// without a length check.
FileHead HeadOf(std::span<const uint8_t> bytes) {
    FileHead head{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), head.size()), head.begin());
    return head;
}

// A file that cannot be read gives zeros, which IsCiff rejects, so the clock falls back to
// LocalZone.
FileHead HeadOf(const std::filesystem::path& path) {
    FileHead head{};
    std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(head.data()), head.size());
    return head;
}

// Canon's CIFF container (CRW files): byte order, header length, "HEAPCCDR".
bool IsCiff(const FileHead& head) {
    // Two bytes of byte order and four of header length put the signature at offset 6; its 8 bytes
    // end exactly at the head's 14.
    const bool byteOrder = (head[0] == 'I' && head[1] == 'I') || (head[0] == 'M' && head[1] == 'M');
    return byteOrder && std::memcmp(head.data() + 6, "HEAPCCDR", 8) == 0;
}

// How LibRaw made the file's time stamp. Most formats carry the camera's clock as
// text, which LibRaw turns into an instant with this process's time zone; a CRW
// file carries a count of seconds that LibRaw passes on as it is.
RawClock ClockOf(const FileHead& head) {
    return IsCiff(head) ? RawClock::CameraSeconds : RawClock::LocalZone;
}

// Capture times are carried to the nanosecond, which reaches 2262-04-11; a camera
// clock beyond that comes from a damaged or mis-set file and is left out.
constexpr int64_t LatestCaptureSecond =
    std::chrono::floor<std::chrono::seconds>(std::chrono::sys_time<std::chrono::nanoseconds>::max())
        .time_since_epoch()
        .count();
// A stamp a little above the limit can still drop below it when a negative zone offset is added,
// so the first check leaves this margin and the exact check follows the addition.
constexpr int64_t MaxZoneOffsetSeconds = 26 * 3600;

// Where LibRaw turned the camera's wall-clock text into an instant with this
// process's time zone, adding back the zone's offset at that instant recovers the
// wall clock; a camera's own count of seconds already is the wall clock.
std::optional<std::chrono::sys_seconds> CameraWallClock(int64_t libRawTimestamp, RawClock clock) {
    if (libRawTimestamp > LatestCaptureSecond + MaxZoneOffsetSeconds) {
        return std::nullopt;
    }
    int64_t wallClock = libRawTimestamp;
    if (clock == RawClock::LocalZone) {
        auto instant = static_cast<time_t>(libRawTimestamp);
        tm local{};
        // With a zone of UTC+3, a camera reading 12:00 was stored as 09:00 UTC; adding tm_gmtoff,
        // 10800 seconds, gives 12:00 again. The offset is the one in force at that instant, so
        // summer time is included.
        localtime_r(&instant, &local);
        wallClock += local.tm_gmtoff;
    }
    if (wallClock > LatestCaptureSecond) {
        return std::nullopt;
    }
    return std::chrono::sys_seconds(std::chrono::seconds(wallClock));
}

std::string FileName(const std::filesystem::path& path) {
    return path.filename().string();
}

// Tells whether a half-size request still came back near full size. For a 6000x4000 sensor the
// threshold is 12 million pixels: a 6000x4000 result (24 million) is binned, a 3000x2000 one (6
// million) is kept. A side below 2 would bin to nothing, so such an image is left as it is.
bool NeedsBinning(const RawDecodeOptions& options, const BridgeImage& image, const RawInfo& info) {
    auto pixels = static_cast<int64_t>(image.Width) * image.Height;
    return options.HalfSize && static_cast<double>(pixels) > info.RawWidth * 0.5 * info.RawHeight && image.Width >= 2 &&
           image.Height >= 2;
}

}  // namespace

// A bridge with another interface version is kept but counts as unavailable, since its records and
// calls may not match the declarations used here.
LibRaw::LibRaw(std::shared_ptr<const LibRawNative> native) : native_(std::move(native)) {
    available_ = native_ != nullptr && native_->Abi() == VMR_ABI;
}

const LibRaw& LibRaw::Shared() {
    // The static is initialised once, even when several threads arrive together; a later change to
    // the environment variable has no effect. A failed search gives a null bridge and so an
    // unavailable facade, not an exception.
    static const LibRaw shared = [] {
        std::optional<std::string> native = platform::EnvironmentValue("VELMARO_NATIVE");
        return LibRaw(LibRawNative::Resolve(
            LibRawNative::Candidates(native ? native->c_str() : nullptr, platform::NativeLibrary::ProgramFolder())));
    }();
    return shared;
}

std::string LibRaw::Version() const {
    if (!available_) {
        return "unavailable";
    }
    std::string version = native_->LibRawVersion();
    return version.empty() ? "?" : version;
}

// The gate to the bridge: the open calls pass through here, so code that already holds a handle
// may use native_ directly.
const LibRawNative& LibRaw::Native() const {
    if (!available_) {
        throw NotSupportedError("RAW bridge library velmaro_raw is not available");
    }
    return *native_;
}

// The error code is read only when the handle is null; the name serves the message alone.
LibRawNative::Handle LibRaw::Opened(LibRawNative::Handle handle, int32_t error,
                                    const std::filesystem::path& name) const {
    if (!handle) {
        throw InvalidDataError("RAW açılamadı (" + native_->Error(error) + "): " + FileName(name));
    }
    return handle;
}

LibRawNative::Handle LibRaw::Open(const std::filesystem::path& path) const {
    int32_t error = 0;
    LibRawNative::Handle handle = Native().OpenW(path, error);
    return Opened(std::move(handle), error, path);
}

LibRawNative::Handle LibRaw::Open(std::span<const uint8_t> bytes, const std::filesystem::path& name) const {
    int32_t error = 0;
    LibRawNative::Handle handle = Native().OpenBuffer(bytes, error);
    return Opened(std::move(handle), error, name);
}

RawInfo LibRaw::ToInfo(const vmr_info& info, RawClock clock) {
    RawInfo result;
    result.Width = info.width;
    result.Height = info.height;
    result.RawWidth = info.raw_width;
    result.RawHeight = info.raw_height;
    result.Flip = info.flip;
    result.Iso = info.iso;
    result.Shutter = info.shutter;
    result.Aperture = info.aperture;
    result.FocalLength = info.focal_len;
    // Zero or a negative stamp means no capture time, and Taken stays empty.
    if (info.timestamp >= 1) {
        result.Taken = CameraWallClock(info.timestamp, clock);
    }
    std::copy(std::begin(info.cam_mul), std::end(info.cam_mul), result.CameraWb.begin());
    result.Make = Text(info.make);
    result.Model = Text(info.model);
    return result;
}

RawInfo LibRaw::ToInfo(vmr_handle handle, RawClock clock) const {
    vmr_info info{};
    Native().GetInfo(handle, info);
    return ToInfo(info, clock);
}

RawInfo LibRaw::ReadInfo(const std::filesystem::path& path) const {
    LibRawNative::Handle handle = Open(path);
    // Only the facts are fetched, without the cost of Process. The container is found by reading
    // the file's head separately from the bridge.
    return ToInfo(handle.get(), ClockOf(HeadOf(path)));
}

RawDecodeResult LibRaw::Decode(const std::filesystem::path& path,
                               const std::optional<RawDecodeOptions>& options) const {
    LibRawNative::Handle handle = Open(path);
    return DecodeOpened(handle.get(), ClockOf(HeadOf(path)), path, options);
}

RawDecodeResult LibRaw::Decode(std::span<const uint8_t> bytes, const std::filesystem::path& name,
                               const std::optional<RawDecodeOptions>& options) const {
    LibRawNative::Handle handle = Open(bytes, name);
    return DecodeOpened(handle.get(), ClockOf(HeadOf(bytes)), name, options);
}

RawDecodeResult LibRaw::DecodeOpened(vmr_handle handle, RawClock clock, const std::filesystem::path& name,
                                     const std::optional<RawDecodeOptions>& options) const {
    RawDecodeOptions chosen = options.value_or(RawDecodeOptions{});
    RawDecodeResult result;
    // The facts come first because NeedsBinning compares the output with the sensor size they
    // hold.
    result.Info = ToInfo(handle, clock);

    // Starts from the bridge's defaults, so parameters not set below keep their default values.
    vmr_params params = DefaultBridgeParams();
    params.half_size = chosen.HalfSize ? 1 : 0;
    params.use_camera_wb = chosen.CameraWb ? 1 : 0;
    params.srgb = chosen.SrgbGamma ? 1 : 0;
    params.highlight = chosen.Highlight;
    BridgeImage image;
    if (int32_t code = Native().Process(handle, params, image); code != 0) {
        throw InvalidDataError("RAW çözülemedi (" + native_->Error(code) + "): " + FileName(name));
    }
    // Later code reads three interleaved 16-bit channels and casts the sizes to size_t, where a
    // negative size would become a huge count. Zero sizes pass and give an empty image.
    if (image.Colors != 3 || image.Bits != 16 || image.Width < 0 || image.Height < 0 || image.Data == nullptr) {
        throw InvalidDataError("beklenmeyen RAW çıktısı: " + std::to_string(image.Colors) + " kanal, " +
                               std::to_string(image.Bits) + " bit");
    }
    size_t count = static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height) * 3;
    const auto* samples = reinterpret_cast<const uint16_t*>(image.Data);
    if (NeedsBinning(chosen, image, result.Info)) {
        result.Image = Bin2x2(samples, image.Width, image.Height);
    } else {
        result.Image = RawPixels{image.Width, image.Height, std::vector<uint16_t>(samples, samples + count)};
    }
    return result;
}

RawPixels LibRaw::Bin2x2(const uint16_t* samples, int32_t width, int32_t height) {
    RawPixels out{width / 2, height / 2, {}};
    out.Samples.resize(static_cast<size_t>(out.Width) * static_cast<size_t>(out.Height) * 3);
    // The stride uses the full input width, odd column included. At width 5 it is 15 samples
    // although only 4 columns are averaged.
    const size_t stride = static_cast<size_t>(width) * 3;
    // Each output row depends only on its own two input rows and is written nowhere else, so bands
    // of rows can be worked on independently.
    imaging::Par::Rows(out.Height, [&](int32_t fromRow, int32_t toRow) {
        for (int32_t j = fromRow; j < toRow; ++j) {
            for (int32_t i = 0; i < out.Width; ++i) {
                for (int32_t c = 0; c < 3; ++c) {
                    // Top-left sample of the block: at width 6, j = 1, i = 2, c = 0 gives 2*18 +
                    // 2*2*3 = 48, the red end of row 2, column 4. Adding 3 moves one pixel right,
                    // adding the stride one row down.
                    size_t s = 2 * static_cast<size_t>(j) * stride + 2 * static_cast<size_t>(i) * 3 + c;
                    // The added 2 rounds the division by four: 1, 2, 2, 1 sum to 6, and 8 >> 2 is
                    // 2. Four samples of 65535 still give 65535, so the narrowing loses nothing.
                    uint32_t sum = samples[s] + samples[s + 3] + samples[s + stride] + samples[s + stride + 3] + 2u;
                    out.Samples[(static_cast<size_t>(j) * out.Width + i) * 3 + c] = static_cast<uint16_t>(sum >> 2);
                }
            }
        }
    });
    return out;
}

std::vector<EmbeddedPreview> LibRaw::ListPreviews(vmr_handle handle) const {
    std::vector<ThumbItem> items(ListCapacity);
    int32_t total = Native().Thumbs(handle, items);
    // The returned count may exceed the room offered or be negative; clamping keeps the loop
    // inside the filled array.
    int32_t n = std::clamp(total, 0, ListCapacity);
    std::vector<EmbeddedPreview> previews;
    for (int32_t i = 0; i < n; ++i) {
        // The position in the bridge's list is stored as the index, because ThumbEx is later asked
        // for the preview by that number.
        previews.push_back(
            {i, items[i].format == VMR_THUMB_FORMAT_JPEG, items[i].width, items[i].height, items[i].length});
    }
    return previews;
}

LargestJpegResult LibRaw::LargestJpeg(const std::filesystem::path& path) const {
    LibRawNative::Handle handle = Open(path);
    LargestJpegResult result;
    result.Info = ToInfo(handle.get(), ClockOf(HeadOf(path)));
    result.Previews = ListPreviews(handle.get());

    std::vector<EmbeddedPreview> jpegs;
    std::copy_if(result.Previews.begin(), result.Previews.end(), std::back_inserter(jpegs),
                 [](const EmbeddedPreview& p) { return p.IsJpeg; });
    // Byte length decides before pixel area: 1.5 MB at 1620x1080 beats 1 MB at 6000x4000. Area
    // settles equal lengths, in 64 bits to avoid overflow, and full ties keep the bridge's order.
    std::stable_sort(jpegs.begin(), jpegs.end(), [](const EmbeddedPreview& a, const EmbeddedPreview& b) {
        if (a.Length != b.Length) {
            return a.Length > b.Length;
        }
        return static_cast<int64_t>(a.Width) * a.Height > static_cast<int64_t>(b.Width) * b.Height;
    });
    if (!jpegs.empty()) {
        result.Chosen = jpegs.front();
    }

    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    // With no JPEG in the list the bridge is still asked, with index -1, so Bytes may be filled
    // while Chosen stays empty. A failure here does not throw: the facts and the list are returned
    // without Bytes.
    int32_t code = Native().ThumbEx(handle.get(), result.Chosen ? result.Chosen->Index : -1, bytes, length);
    if (code == 0 && length > 0 && bytes != nullptr) {
        result.Bytes = std::vector<uint8_t>(bytes, bytes + length);
        // The picture is turned by the RAW file's own orientation; an orientation
        // tag that LibRaw writes into the preview must not turn it a second time.
        ResetExifOrientation(*result.Bytes);
    }
    return result;
}

}  // namespace velmaro::imports
