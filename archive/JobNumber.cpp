/*
 * Turns job numbers into text and back, and derives the week key from a date. Typed text takes the
 * lenient path: Reduce strips and upper-cases it, Normalize adds the look-alike reading, and
 * NormalizeStudio and TryParse build on that. Stored text takes the strict path, where
 * IsFolderName checks the characters as they stand and ParseExact reads the sequence only after
 * that check. No state is kept between calls; values that cannot be represented raise
 * ArgumentError, while unreadable text gives nullopt or false.
 */
#include "archive/JobNumber.h"

#include <chrono>

#include "base/Errors.h"
#include "base/Utf8.h"

namespace velmaro::archive {
namespace {

constexpr std::string_view Alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr const char* SeqDoesNotFit = "sıra hane sayısına sığmıyor";

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsBase36Upper(char c) {
    return IsDigit(c) || (c >= 'A' && c <= 'Z');
}

// Expects a character that passed IsBase36Upper: '7' gives 7, 'A' gives 10, 'Z' gives 35.
int Base36Value(char c) {
    return IsDigit(c) ? c - '0' : c - 'A' + 10;
}

// The invariant upper-case mapping, as far as it can end in the base-36
// alphabet: ASCII letters, dotless ı (→ I) and long ſ (→ S). Every other
// character is dropped later anyway.
char32_t UpperInvariant(char32_t c) {
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 'A';
    }
    if (c == U'\u0131') {
        return 'I';
    }
    if (c == U'\u017F') {
        return 'S';
    }
    return c;
}

// Letters that operators type for digits.
char32_t ReadLookAlike(char32_t c) {
    // Runs after UpperInvariant, so i, l, o and ı arrive here as I, L and O. İ is left alone by
    // that mapping and needs its own case.
    switch (c) {
        case 'I':
        case 'L':
        case U'\u0130': return '1';
        case 'O': return '0';
        default: return c;
    }
}

// Upper-cased base-36 characters of the text, optionally with look-alike
// letters read as digits.
std::string Reduce(std::string_view text, bool readLookAlikes) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t c = UpperInvariant(utf8::NextOrReplacement(text, pos));
        if (readLookAlikes) c = ReadLookAlike(c);
        // The range test must come before the narrowing cast: U+0141 cut to one byte would be 0x41
        // and pass as 'A'.
        if (c < 0x80 && IsBase36Upper(static_cast<char>(c))) {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

}  // namespace

std::string JobNumber::Base36(std::int64_t value, int digits) {
    if (value < 0) {
        throw ArgumentError(SeqDoesNotFit);
    }
    std::string text(static_cast<std::size_t>(digits), '0');
    // Fills from the right, lowest digit first: 46 with two digits gives 'A' (46 % 36 = 10), then
    // '1', so "1A".
    for (int i = digits - 1; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = Alphabet[static_cast<std::size_t>(value % 36)];
        value /= 36;
    }
    // A remainder means the value needs more digits: 1296 with two digits leaves 1 here.
    if (value != 0) {
        throw ArgumentError(SeqDoesNotFit);
    }
    return text;
}

std::string JobNumber::ToString() const {
    // 1295 prints as "ZZ" and 1296 as "100", so a three-digit sequence never starts with 0, which
    // IsFolderName relies on.
    return Studio + "-" + Week + "-" + Base36(Seq, Seq >= 36 * 36 ? 3 : 2);
}

std::string JobNumber::WeekOf(const DateTimeOffset& date) {
    using namespace std::chrono;
    CivilDate civil = date.Date();
    sys_days day = year{civil.Year} / month{static_cast<unsigned>(civil.Month)} / civil.Day;
    // The ISO week belongs to the year of its Thursday.
    unsigned isoWeekday = weekday{day}.iso_encoding();
    // Monday 2024-12-30 moves 3 days on to Thursday 2025-01-02; that is day 1 of its year counted
    // from 0, so week 1 and the key "2501".
    sys_days thursday = day + days{4 - static_cast<int>(isoWeekday)};
    year isoYear = year_month_day{thursday}.year();
    int week = static_cast<int>((thursday - sys_days{isoYear / January / 1}).count() / 7 + 1);
    int yy = (static_cast<int>(isoYear) % 100 + 100) % 100;
    std::string key;
    key.push_back(static_cast<char>('0' + yy / 10));
    key.push_back(static_cast<char>('0' + yy % 10));
    key.push_back(static_cast<char>('0' + week / 10));
    key.push_back(static_cast<char>('0' + week % 10));
    return key;
}

std::string JobNumber::Normalize(std::string_view text) {
    return Reduce(text, true);
}

std::string JobNumber::Compact(std::string_view text) {
    return Reduce(text, false);
}

std::string JobNumber::NormalizeStudio(std::string_view text) {
    std::string studio = Normalize(text);
    if (studio.size() != 3) {
        throw ArgumentError("stüdyo kodu 3 hane base36 olmalı: " + std::string(text));
    }
    return studio;
}

std::optional<JobNumber> JobNumber::TryParse(std::string_view text) {
    std::string t = Normalize(text);
    // 3 studio + 4 week + 2 or 3 sequence characters; Normalize has already dropped the dashes.
    if (t.size() != 9 && t.size() != 10) {
        return std::nullopt;
    }
    for (std::size_t i = 3; i < 7; ++i) {
        if (!IsDigit(t[i])) {
            return std::nullopt;
        }
    }
    JobNumber number;
    number.Studio = t.substr(0, 3);
    number.Week = t.substr(3, 4);
    for (std::size_t i = 7; i < t.size(); ++i) {
        number.Seq = number.Seq * 36 + Base36Value(t[i]);
    }
    return number;
}

std::optional<JobNumber> JobNumber::ParseExact(std::string_view text) {
    // IsFolderName comes first because it guarantees the length and dash positions that the substr
    // calls below depend on. A dash from position 9 on marks a family sub-number.
    if (!IsFolderName(text) || text.find('-', 9) != std::string_view::npos) {
        return std::nullopt;
    }
    JobNumber number{std::string(text.substr(0, 3)), std::string(text.substr(4, 4)), 0};
    for (char c : text.substr(9)) {
        number.Seq = number.Seq * 36 + Base36Value(c);
    }
    return number;
}

bool JobNumber::IsFolderName(std::string_view text) {
    // True for an empty part, so the lengths are tested separately below.
    auto all = [](std::string_view part, bool (*accept)(char)) {
        for (char c : part) {
            if (!accept(c)) {
                return false;
            }
        }
        return true;
    };
    // 11 is the shortest form, 3+1+4+1+2; testing the size first keeps both index reads in range.
    if (text.size() < 11 || text[3] != '-' || text[8] != '-') {
        return false;
    }
    std::string_view rest = text.substr(9);
    std::size_t familyDash = rest.find('-');
    std::string_view seq = rest.substr(0, familyDash);
    // "00A" is refused because it would be a second spelling of "0A".
    if (!all(text.substr(0, 3), IsBase36Upper) || !all(text.substr(4, 4), IsDigit) || seq.size() < 2 ||
        seq.size() > 3 || !all(seq, IsBase36Upper) || (seq.size() == 3 && seq[0] == '0')) {
        return false;
    }
    if (familyDash == std::string_view::npos) {
        return true;
    }
    std::string_view index = rest.substr(familyDash + 1);
    return !index.empty() && index.size() <= 10 && all(index, IsDigit);
}

}  // namespace velmaro::archive
