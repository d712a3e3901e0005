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
    // Typed input reduced to 0-9 and A-Z, with look-alike letters read as
    // digits (I, L, İ, ı as 1 and O as 0). Only for what a person types: a
    // stored number read this way can turn into another job's number.
    static std::string Normalize(std::string_view text);
    // Text reduced to 0-9 and A-Z as written, letters upper-cased but never read
    // as digits: "K7M-2418-0L" gives "K7M24180L".
    static std::string Compact(std::string_view text);
    // A three-character studio code as typed in the settings; ArgumentError otherwise.
    static std::string NormalizeStudio(std::string_view text);
    // Lenient reading of typed input (after Normalize). Never for numbers read
    // from records, the index, folder names or other PCs: use ParseExact.
    static std::optional<JobNumber> TryParse(std::string_view text);
    // A number exactly as printed ("K7M-2418-0A", "K7M-2418-100"), read as
    // written; nothing for any other text, a family sub-number included.
    static std::optional<JobNumber> ParseExact(std::string_view text);

    // Strict check for a job number text that is about to become a folder
    // name: exactly the printed form ("K7M-2418-0A", "K7M-2418-100") or a
    // family sub-number ("K7M-2418-0A-2"). Texts from records, the index or
    // other PCs pass through here before they are joined to a path.
    static bool IsFolderName(std::string_view text);
};

}  // namespace velmaro::archive
