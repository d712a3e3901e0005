/*
 * Turns the bytes of a settings file into the mover's options. Parse starts from Defaults and lays
 * the keys it finds over them, so JSON whose root is not an object yields the defaults unchanged.
 * ResolveBufferDir serves both steps, and QuotaBytes guards the step from a decimal gigabyte
 * figure to whole bytes.
 */
#include "archive/MoverSettings.h"

#include <cmath>
#include <limits>

#include "archive/JsonFields.h"
#include "base/Json.h"

namespace velmaro::archive {

MoverOptions MoverSettings::Defaults(const std::filesystem::path& dataFolder) {
    MoverOptions options;
    options.BufferDir = ResolveBufferDir(std::nullopt, dataFolder);
    options.FifoQuotaBytes = DefaultQuotaGb * 1'000'000'000;
    return options;
}

std::filesystem::path MoverSettings::ResolveBufferDir(const std::optional<std::string>& text,
                                                      const std::filesystem::path& dataFolder) {
    std::filesystem::path base = std::filesystem::absolute(dataFolder);
    if (!text || text->empty()) {
        return base / DefaultBufferName;
    }
    std::filesystem::path folder(*text);
    return folder.is_absolute() ? folder : base / folder;
}

std::optional<std::int64_t> MoverSettings::QuotaBytes(double gigabytes) {
    // NaN compares false with everything, so the sign test alone would let it through. Infinity is
    // refused here too and never reaches the saturation below.
    if (!std::isfinite(gigabytes) || gigabytes < 0) {
        return std::nullopt;
    }
    // A quota of 1.5 gives 1500000000 bytes, and 0 is valid and gives 0. The limit has to be
    // tested before the cast, because converting an out-of-range double to an integer is
    // undefined.
    double bytes = std::trunc(gigabytes * 1e9);
    // 2^63 is exactly representable; everything from there on saturates.
    if (bytes >= 9223372036854775808.0) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(bytes);
}

MoverOptions MoverSettings::Parse(std::string_view bytes, const std::filesystem::path& dataFolder) {
    json::ReadOptions read;
    read.SkipByteOrderMark = true;
    json::Value root = json::Parse(bytes, read);
    MoverOptions options = Defaults(dataFolder);
    if (!root.IsObject()) {
        return options;
    }
    options.BufferDir = ResolveBufferDir(JsonFields::Str(root, "buffer_dir"), dataFolder);
    options.Root = JsonFields::Str(root, "archive_root");
    options.ArchiveId = JsonFields::Str(root, "archive_id");
    options.Policy = BufferPolicyNames::Parse(JsonFields::Str(root, "buffer_policy"));
    const json::Value* quota = root.Find("fifo_quota_gb");
    if (quota != nullptr && quota->IsNumber()) {
        // The fallback is the quota that Defaults already stored, so a refused number behaves like
        // a missing key.
        options.FifoQuotaBytes = QuotaBytes(quota->AsNumber().ToDouble()).value_or(options.FifoQuotaBytes);
    }
    return options;
}

}  // namespace velmaro::archive
