/*
 * Finds the capture time of a photo without decoding its pixels. For a JPEG, the head of the file
 * is read into memory, JpegExifBlock cuts out the TIFF block, and CaptureTimeFromTiff follows the
 * first directory to the EXIF directory and parses its date and sub-second texts. RAW files go to
 * the shared LibRaw instead. Missing or malformed data ends in an empty optional at whichever step
 * meets it.
 */
#include "core/import/ExifReader.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/Errors.h"
#include "core/import/Importer.h"
#include "core/import/LibRaw.h"
#include "core/import/TiffBlock.h"

namespace velmaro::imports {

namespace {

// JpegExifBlock needs the whole segment in memory, so an EXIF segment that runs past this many
// bytes is not found.
constexpr size_t HeadBytes = 262144;
constexpr uint16_t ExifIfdTag = 34665;
constexpr uint16_t DateTimeOriginalTag = 36867;
constexpr uint16_t SubSecTimeOriginalTag = 37521;

// The caller must ensure that from + count stays within the text. Signs and spaces are refused, so
// "+1" or " 7" is no number here.
std::optional<int> Digits(const std::string& text, size_t from, size_t count) {
    int value = 0;
    for (size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Exactly "yyyy:MM:dd HH:mm:ss".
std::optional<CaptureTimePoint> ParseDateTime(const std::string& text) {
    // The length is tested first, which makes the fixed indexes here and in Digits valid.
    if (text.size() != 19 || text[4] != ':' || text[7] != ':' || text[10] != ' ' || text[13] != ':' ||
        text[16] != ':') {
        return std::nullopt;
    }
    const auto year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
    const auto hour = Digits(text, 11, 2), minute = Digits(text, 14, 2), second = Digits(text, 17, 2);
    // Only the year's lower bound and the clock fields are checked here; month and day are left to
    // date.ok(), which knows the month lengths and refuses 2023:02:29. A leap second written as 60
    // is refused.
    if (!year || !month || !day || !hour || !minute || !second || *year < 1 || *hour > 23 || *minute > 59 ||
        *second > 59) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(*month)},
                                           std::chrono::day{static_cast<unsigned>(*day)}};
    if (!date.ok()) {
        return std::nullopt;
    }
    const std::chrono::sys_seconds time = std::chrono::sys_days{date} + std::chrono::hours{*hour} +
                                          std::chrono::minutes{*minute} + std::chrono::seconds{*second};
    // Capture times are carried to the nanosecond, which spans 1677..2262; a clock
    // outside that (with room for the sub-seconds) comes from a damaged or mis-set
    // file and is left out rather than overflowing.
    using namespace std::chrono;
    // ParseSubSeconds yields less than one second either way, so a minute at each end is ample for
    // the later addition.
    constexpr auto margin = minutes{1};
    const auto earliest = ceil<seconds>(CaptureTimePoint::min()) + margin;
    const auto latest = floor<seconds>(CaptureTimePoint::max()) - margin;
    if (time < earliest || time > latest) {
        return std::nullopt;
    }
    return CaptureTimePoint{time};
}

// s / 10^(length of the text) seconds, where the text is a decimal integer with
// optional surrounding white space and sign.
std::optional<std::chrono::nanoseconds> ParseSubSeconds(const std::string& text) {
    size_t begin = 0, end = text.size();
    auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (begin < end && isSpace(text[begin])) {
        ++begin;
    }
    while (end > begin && isSpace(text[end - 1])) {
        --end;
    }
    bool negative = false;
    if (begin < end && (text[begin] == '+' || text[begin] == '-')) {
        negative = text[begin] == '-';
        ++begin;
    }
    // One sign only: from_chars would take a second minus after a plus.
    if (begin == end || text[begin] < '0' || text[begin] > '9') {
        return std::nullopt;
    }
    // Digits that exceed int32_t, such as "9999999999", make from_chars report an error, and the
    // fraction is dropped rather than wrapped.
    int32_t value = 0;
    const auto [next, error] = std::from_chars(text.data() + begin, text.data() + end, value);
    if (error != std::errc{} || next != text.data() + end) {
        return std::nullopt;
    }
    // Dividing by the text length keeps leading zeros meaningful: "045" gives 45 / 1000 s, which
    // is 45,000,000 ns.
    const double seconds = (negative ? -value : value) / std::pow(10.0, static_cast<double>(text.size()));
    return std::chrono::nanoseconds{std::llround(seconds * 1e9)};
}

// Takes two passes: the first directory only supplies the offset of the EXIF directory, which
// holds both time tags. If a tag occurs twice, the last entry wins.
std::optional<CaptureTimePoint> CaptureTimeFromTiff(const TiffBlock& tiff) {
    if (tiff.Size() < 8) {
        return std::nullopt;
    }
    uint32_t exifOffset = 0;
    for (const auto& entry : tiff.FirstDirectory()) {
        if (entry.Tag == ExifIfdTag) {
            exifOffset = tiff.InlineLong(entry);
        }
    }
    // Zero doubles as "no EXIF entry found"; an offset at or past the end of the block is refused
    // before it is followed.
    if (exifOffset == 0 || exifOffset >= tiff.Size()) {
        return std::nullopt;
    }
    std::string original, subSeconds;
    bool hasSubSeconds = false;
    for (const auto& entry : tiff.Directory(exifOffset)) {
        if (entry.Tag == DateTimeOriginalTag) {
            original = tiff.Ascii(entry);
        } else if (entry.Tag == SubSecTimeOriginalTag) {
            subSeconds = tiff.Ascii(entry);
            hasSubSeconds = true;
        }
    }
    auto time = ParseDateTime(original);
    // A sub-second text that does not parse leaves the time at its whole second instead of
    // discarding it.
    if (time && hasSubSeconds) {
        if (const auto fraction = ParseSubSeconds(subSeconds)) {
            *time += *fraction;
        }
    }
    return time;
}

// The camera's wall clock from the RAW decoder; none without it or for a file it cannot open.
std::optional<CaptureTimePoint> RawCaptureTime(const std::filesystem::path& path) {
    const LibRaw& raw = LibRaw::Shared();
    if (!raw.IsAvailable()) {
        return std::nullopt;
    }
    try {
        return raw.ReadInfo(path).Taken;
    } catch (const InvalidDataError&) {
        return std::nullopt;
    }
}

}  // namespace

// Walks the marker segments that follow the two start bytes. The returned span points into data,
// so it is valid only as long as the caller's buffer.
std::optional<std::span<const uint8_t>> ExifReader::JpegExifBlock(std::span<const uint8_t> data) {
    if (data.size() <= 3 || data[0] != 0xFF || data[1] != 0xD8) {
        return std::nullopt;
    }
    static constexpr uint8_t ExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
    uint64_t position = 2;
    while (position + 4 <= data.size()) {
        // 0xDA starts the scan, after which the bytes no longer form a chain of length-prefixed
        // segments.
        if (data[position] != 0xFF || data[position + 1] == 0xDA) {
            break;
        }
        const uint8_t marker = data[position + 1];
        const uint64_t length = (static_cast<uint64_t>(data[position + 2]) << 8) | data[position + 3];
        // The length counts its own two bytes and the six of the header. Requiring more than 8,
        // with the segment's end inside data, keeps memcmp in bounds and the block non-empty.
        if (marker == 0xE1 && length > 8 && position + 2 + length <= data.size() &&
            std::memcmp(data.data() + position + 4, ExifHeader, sizeof ExifHeader) == 0) {
            // For a length of 100, the block starts 10 bytes after the marker and holds 92 bytes.
            return data.subspan(position + 10, length - 8);
        }
        position += length + 2;
    }
    return std::nullopt;
}

std::optional<CaptureTimePoint> ExifReader::CaptureTime(std::span<const uint8_t> jpegHead) {
    const auto block = JpegExifBlock(jpegHead);
    if (!block) {
        return std::nullopt;
    }
    return CaptureTimeFromTiff(TiffBlock(*block));
}

std::optional<CaptureTimePoint> ExifReader::CaptureTime(const std::filesystem::path& path) {
    const SourceFormat format = Importer::Detect(path);
    if (format == SourceFormat::Raw) {
        return RawCaptureTime(path);
    }
    if (format != SourceFormat::Jpeg) {
        return std::nullopt;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::vector<uint8_t> head(HeadBytes);
    file.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    // A file shorter than the buffer is normal; cutting to the bytes actually read keeps the
    // unread zeros from being parsed as file content.
    head.resize(static_cast<size_t>(file.gcount()));
    return CaptureTime(head);
}

}  // namespace velmaro::imports
