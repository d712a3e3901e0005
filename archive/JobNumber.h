#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/DateTimeOffset.h"

namespace velmaro::archive {

// A customer job number such as "K7M-2418-0A": studio code, ISO week key
// "YYWW" and a base-36 sequence within that week.
struct JobNumber {
    static constexpr std::int32_t MaxSeq = 46655;  // three base-36 digits

    std::string Studio;
    std::string Week;
    std::int32_t Seq = 0;

    bool operator==(const JobNumber&) const = default;

    // "K7M-2418-0A"; ArgumentError "sıra hane sayısına sığmıyor" when the
    // sequence lies outside 0..46655.
    std::string ToString() const;

    // The ISO week key "YYWW" of the date as given (its local calendar date).
    static std::string WeekOf(const DateTimeOffset& date);
    // Exactly `digits` upper-case base-36 digits; ArgumentError when the value
    // is negative or does not fit.
    static std::string Base36(std::int64_t value, int digits);
    // Typed input reduced to 0-9 and A-Z, with look-alike letters read as digits.
    static std::string Normalize(std::string_view text);
    // A three-character studio code; ArgumentError otherwise.
    static std::string NormalizeStudio(std::string_view text);
    // Lenient reading of typed input (after Normalize).
    static std::optional<JobNumber> TryParse(std::string_view text);

    // Strict check for a job number text that is about to become a folder
    // name: exactly the printed form ("K7M-2418-0A", "K7M-2418-100") or a
    // family sub-number ("K7M-2418-0A-2"). Texts from records, the index or
    // other PCs pass through here before they are joined to a path.
    static bool IsFolderName(std::string_view text);
};

}  // namespace velmaro::archive
