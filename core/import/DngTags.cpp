/*
 * Extracts exposure, tone curve and gain map tags from a DNG. Both Read overloads wrap their
 * source in a ReadFn, so ReadTags and TagWalker work the same on a file and on memory. ReadTags
 * takes the byte order and first IFD offset from the 8-byte header; TagWalker then walks IFD0 and
 * the sub-IFDs it queued, collecting values in its fields. A broken tag is usually skipped, but
 * once truncated_ is set the walk stops and Result gives none.
 */
#include "core/import/DngTags.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "base/AsciiText.h"

namespace velmaro::imports {
namespace {

constexpr uint16_t SubIfdsTag = 330;
constexpr uint16_t BaselineExposureTag = 50730;
constexpr uint16_t BaselineExposureOffsetTag = 51109;
constexpr uint16_t ProfileToneCurveTag = 50940;
constexpr uint16_t ProfileGainTableMapTag = 52525;
constexpr uint16_t SignedRationalType = 10;
constexpr uint16_t FloatType = 11;
constexpr uint32_t MaxIfdEntries = 4096;
constexpr uint64_t MaxEntryBytes = 16 * 1024 * 1024;
constexpr size_t MaxSubIfds = 16;

// Bytes per element of a TIFF field type. Unknown types give 0, which makes the entry's length 0
// and ReadEntry skip it.
uint64_t ElementSize(uint16_t type) {
    switch (type) {
        case 1:
        case 2:
        case 6:
        case 7: return 1;
        case 3:
        case 8: return 2;
        case 4:
        case 9:
        case 11:
        case 13: return 4;
        case 5:
        case 10:
        case 12: return 8;
        default: return 0;
    }
}

bool EndsWithDng(const std::filesystem::path& path) {
    return ascii::EndsWithIgnoringCase(path.string(), ".dng");
}

// Up to count bytes at an offset of the file being read; fewer at its end.
using ReadFn = std::function<std::vector<uint8_t>(int64_t offset, int32_t count)>;

// Keeps a reference to the read function, which must outlive the walker. Meant for one Walk
// followed by Result, since the collected fields are not reset.
class TagWalker {
public:
    TagWalker(const ReadFn& read, int64_t length, bool bigEndian)
        : read_(read), length_(length), bigEndian_(bigEndian) {}

    void Walk(uint32_t ifd0) {
        WalkIfd(ifd0, true);
        // Only IFD0 can queue sub-IFDs, so the list does not grow during this loop and offsets
        // that point back at each other cannot make it endless.
        for (size_t i = 0; i < subIfds_.size() && !truncated_; ++i) {
            WalkIfd(subIfds_[i], false);
        }
    }

    // None when the structure ran past the readable data, or no tag was found.
    std::optional<DngRenderTags> Result() const {
        // Exposures of 0 count as absent: a file whose only such tags store 0 gives none.
        if (truncated_ || (baseline_ == 0 && offset_ == 0 && !curve_ && !gainMap_)) {
            return std::nullopt;
        }
        DngRenderTags tags{baseline_, offset_, std::nullopt, gainMap_};
        // An invalid curve is left out while the other tags are still returned.
        if (DngTags::ValidCurve(curve_)) {
            tags.ToneCurve = curve_;
        }
        return tags;
    }

private:
    uint16_t U16(const uint8_t* p) const {
        return bigEndian_ ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[1] << 8 | p[0]);
    }
    uint32_t U32(const uint8_t* p) const {
        uint32_t a = U16(p), b = U16(p + 2);
        return bigEndian_ ? (a << 16 | b) : (b << 16 | a);
    }

    void WalkIfd(uint32_t offset, bool main) {
        // An offset of 0 or beyond the file skips this IFD only; it does not discard what other
        // IFDs gave.
        if (offset == 0 || static_cast<int64_t>(offset) + 2 > length_) {
            return;
        }
        std::vector<uint8_t> countBytes = read_(offset, 2);
        // The length test above passed, so a short read here means the data is not really
        // readable.
        if (countBytes.size() < 2) {
            truncated_ = true;
            return;
        }
        uint16_t count = U16(countBytes.data());
        if (count == 0 || count > MaxIfdEntries) {
            return;
        }
        // Each entry takes 12 bytes: tag (2), type (2), element count (4), then the value or its
        // offset (4). The limit on count keeps the product within int32.
        std::vector<uint8_t> entries = read_(static_cast<int64_t>(offset) + 2, count * 12);
        if (entries.size() < static_cast<size_t>(count) * 12) {
            truncated_ = true;
            return;
        }
        for (size_t i = 0; i < count && !truncated_; ++i) {
            ReadEntry(entries.data() + 12 * i, main);
        }
    }

    void ReadEntry(const uint8_t* entry, bool main) {
        uint16_t tag = U16(entry), type = U16(entry + 2);
        uint32_t count = U32(entry + 4);
        uint64_t length = ElementSize(type) * count;  // 64-bit: a huge count cannot wrap
        // Checked before Data is called, so unwanted or oversized entries cost no read or
        // allocation.
        if (length == 0 || length > MaxEntryBytes || !Wanted(tag, main)) {
            return;
        }
        std::vector<uint8_t> data = Data(entry, length);
        switch (tag) {
            case SubIfdsTag:
                // Takes at most 16 offsets (64 bytes) from one entry; the size test also holds
                // that cap when the tag is repeated.
                for (size_t i = 0; i + 4 <= data.size() && subIfds_.size() < MaxSubIfds && i < 64; i += 4) {
                    subIfds_.push_back(U32(data.data() + i));
                }
                break;
            case BaselineExposureTag: ReadSignedRational(type, data, baseline_); break;
            case BaselineExposureOffsetTag: ReadSignedRational(type, data, offset_); break;
            case ProfileToneCurveTag: ReadCurve(type, count, length, data); break;
            case ProfileGainTableMapTag:
                // A gain map already held is kept, whereas a later usable exposure or curve entry
                // overwrites the earlier one.
                if (!gainMap_) {
                    gainMap_ = GainTableMap::Parse(data);
                }
                break;
        }
    }

    static bool Wanted(uint16_t tag, bool main) {
        return (tag == SubIfdsTag && main) || tag == BaselineExposureTag || tag == BaselineExposureOffsetTag ||
               tag == ProfileToneCurveTag || tag == ProfileGainTableMapTag;
    }

    // Inline for up to 4 bytes; else at the stored offset, empty when that runs past the file.
    std::vector<uint8_t> Data(const uint8_t* entry, uint64_t length) {
        // Small values occupy the entry's own last four bytes, from byte 8, in place of an offset.
        if (length <= 4) {
            return std::vector<uint8_t>(entry + 8, entry + 8 + length);
        }
        uint64_t at = U32(entry + 8);
        // Both operands are 64-bit, so an offset near the 32-bit limit cannot wrap past this test.
        if (at + length > static_cast<uint64_t>(length_)) {
            return {};
        }
        // The cast cannot overflow, because ReadEntry admits no length above MaxEntryBytes.
        return read_(static_cast<int64_t>(at), static_cast<int32_t>(length));
    }

    void ReadSignedRational(uint16_t type, const std::vector<uint8_t>& data, double& target) const {
        // A wrong type or missing data leaves target as it was, without ending the walk as a
        // missing curve does.
        if (type != SignedRationalType || data.size() < 8) {
            return;
        }
        auto numerator = static_cast<int32_t>(U32(data.data()));
        auto denominator = static_cast<int32_t>(U32(data.data() + 4));
        // A zero denominator also leaves target unchanged. Otherwise -150 over 100 gives -1.5.
        if (denominator != 0) {
            target = static_cast<double>(numerator) / denominator;
        }
    }

    void ReadCurve(uint16_t type, uint32_t count, uint64_t length, const std::vector<uint8_t>& data) {
        // Two (x, y) points need four floats, and an odd count would leave an x without its y.
        if (type != FloatType || count < 4 || count % 2 != 0) {
            return;
        }
        if (data.size() < length) {
            truncated_ = true;  // the curve's data lies beyond the end of the file
            return;
        }
        std::vector<float> values(count);
        for (size_t i = 0; i < count; ++i) {
            uint32_t bits = U32(data.data() + 4 * i);
            // U32 has already put the bytes in native order, so copying the bits yields the float
            // without a numeric conversion.
            std::memcpy(&values[i], &bits, 4);
        }
        curve_ = std::move(values);
    }

    const ReadFn& read_;
    int64_t length_;
    bool bigEndian_;
    std::vector<uint32_t> subIfds_;
    double baseline_ = 0;
    double offset_ = 0;
    std::optional<std::vector<float>> curve_;
    std::optional<GainTableMap> gainMap_;
    bool truncated_ = false;
};

std::optional<DngRenderTags> ReadTags(const ReadFn& read, int64_t length) {
    std::vector<uint8_t> header = read(0, 8);
    // The first IFD offset ends at byte 7, so anything shorter than 8 bytes cannot be walked.
    if (length < 8 || header.size() < 8) {
        return std::nullopt;
    }
    bool bigEndian;
    if (header[0] == 'I' && header[1] == 'I') {
        bigEndian = false;
    } else if (header[0] == 'M' && header[1] == 'M') {
        bigEndian = true;
    } else {
        return std::nullopt;
    }
    uint32_t ifd0 =
        bigEndian ? (uint32_t{header[4]} << 24 | uint32_t{header[5]} << 16 | uint32_t{header[6]} << 8 | header[7])
                  : (uint32_t{header[7]} << 24 | uint32_t{header[6]} << 16 | uint32_t{header[5]} << 8 | header[4]);
    TagWalker walker(read, length, bigEndian);
    walker.Walk(ifd0);
    return walker.Result();
}

}  // namespace

std::vector<uint8_t> DngTags::ReadAt(std::ifstream& file, int64_t offset, int32_t count) {
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max(count, 0)));
    // An earlier read that hit the end leaves the stream in a failed state, in which the seek and
    // read below would do nothing.
    file.clear();
    file.seekg(offset);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Trims to what was read. A failed seek leaves gcount at 0, so the result is empty; callers
    // detect short data by its size.
    bytes.resize(static_cast<size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    return bytes;
}

bool DngTags::ValidCurve(const std::optional<std::vector<float>>& curve) {
    if (!curve || curve->size() < 4 || curve->size() % 2 != 0) {
        return false;
    }
    const std::vector<float>& v = *curve;
    if (!std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); })) {
        return false;
    }
    for (size_t i = 2; i < v.size(); i += 2) {
        // Compares each point with the one before. Equal x values fail, equal y values pass: 0,0,
        // 0.5,0.6, 1,0.6 is accepted.
        if (!(v[i] > v[i - 2]) || v[i + 1] < v[i - 1]) {
            return false;
        }
    }
    // The last x is the second to last value, v[4] for three points.
    return v[0] <= 0.001f && v[v.size() - 2] >= 0.999f;
}

std::optional<DngRenderTags> DngTags::Read(const std::filesystem::path& path) {
    if (!EndsWithDng(path)) {
        return std::nullopt;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    file.seekg(0, std::ios::end);
    // If the position cannot be determined this is -1, which ReadTags turns down as shorter than a
    // header.
    const int64_t length = file.tellg();
    return ReadTags([&](int64_t offset, int32_t count) { return ReadAt(file, offset, count); }, length);
}

std::optional<DngRenderTags> DngTags::Read(std::span<const uint8_t> bytes, const std::filesystem::path& name) {
    if (!EndsWithDng(name)) {
        return std::nullopt;
    }
    const auto length = static_cast<int64_t>(bytes.size());
    return ReadTags(
        [&](int64_t offset, int32_t count) {
            // Clamping both ends gives ReadAt's behaviour for memory: a range past the end is
            // shortened, and one starting there is empty.
            const int64_t from = std::clamp<int64_t>(offset, 0, length);
            const int64_t to = std::min<int64_t>(from + std::max(count, 0), length);
            return std::vector<uint8_t>(bytes.begin() + from, bytes.begin() + to);
        },
        length);
}

}  // namespace velmaro::imports
