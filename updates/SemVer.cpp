/*
 * Parses version texts and puts them in order. TryParse trims the text, drops the "v" and the
 * build part, splits off the pre-release and reads the numbers. Compare parses both sides, goes
 * through major, minor and patch, and turns to the pre-release only when these are equal.
 * Pre-releases are compared piece by piece between dots, as numbers where both pieces are numeric
 * and otherwise by their kind or text.
 */
#include "updates/SemVer.h"

#include "base/AsciiText.h"
#include "base/Utf8.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace velmaro::updates {

namespace {

// Keeps empty parts: "1..2" gives "1", "" and "2", and an empty text gives one empty part. The
// views point into `text`, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// Plain decimal digits only (no sign, no spaces) that fit 32 bits.
std::optional<std::int32_t> ParseCorePart(std::string_view part) {
    if (part.empty() || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::int32_t value = 0;
    // Leading zeros pass, so "007" is 7; 2147483648 is one too large and gives nullopt.
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (error != std::errc{} || end != part.data() + part.size()) {
        return std::nullopt;
    }
    return value;
}

// A pre-release identifier is numeric when it reads as a signed 64-bit integer,
// surrounding white space and one leading sign allowed.
std::optional<std::int64_t> ParseNumericIdentifier(std::string_view identifier) {
    identifier = ascii::Trim(identifier);
    // from_chars reads a minus but no plus, so the plus is removed by hand; without the inner test
    // "+-5" would then pass as -5.
    if (!identifier.empty() && identifier.front() == '+') {
        identifier.remove_prefix(1);
        if (!identifier.empty() && identifier.front() == '-') {
            return std::nullopt;
        }
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(identifier.data(), identifier.data() + identifier.size(), value);
    if (identifier.empty() || error != std::errc{} || end != identifier.data() + identifier.size()) {
        return std::nullopt;
    }
    return value;
}

// Text identifiers are ordered by UTF-16 unit, which differs from code point order above U+FFFF:
// U+1F600 becomes D83D DE00 and so sorts before U+FF5E.
std::vector<char16_t> Utf16Of(std::string_view text) {
    std::vector<char16_t> units;
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = utf8::NextOrReplacement(text, i);
        if (c >= 0x10000) {
            c -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(c));
        }
    }
    return units;
}

template <typename T>
int Sign(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Numbers compare by value, so "2" is below "10"; a number is below any text; two texts compare
// case-sensitively.
int CompareIdentifiers(std::string_view a, std::string_view b) {
    const auto numberA = ParseNumericIdentifier(a);
    const auto numberB = ParseNumericIdentifier(b);
    if (numberA && numberB) {
        return Sign(*numberA, *numberB);
    }
    if (numberA || numberB) {
        return numberA ? -1 : 1;
    }
    return Sign(Utf16Of(a), Utf16Of(b));
}

int ComparePreReleases(std::string_view a, std::string_view b) {
    // A release is above its own pre-releases: 1.2.0 comes after 1.2.0-rc.1.
    if (a.empty() || b.empty()) {
        return a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1);
    }
    const auto partsA = Split(a, '.');
    const auto partsB = Split(b, '.');
    for (std::size_t i = 0; i < std::min(partsA.size(), partsB.size()); ++i) {
        if (const int order = CompareIdentifiers(partsA[i], partsB[i]); order != 0) {
            return order;
        }
    }
    // All shared parts are equal here, so the longer list is higher: "rc" comes before "rc.1".
    return Sign(partsA.size(), partsB.size());
}

}  // namespace

std::optional<SemVer> SemVer::TryParse(std::string_view text) {
    text = ascii::Trim(text);
    if (text.empty()) {
        return std::nullopt;
    }
    if (text.front() == 'v') {
        text.remove_prefix(1);
    }
    // The build part goes before the dash is looked for; otherwise "1.2.0+a-b" would seem to have
    // the pre-release "b".
    text = text.substr(0, text.find('+'));
    SemVer version;
    std::string_view core = text;
    // Only the first dash splits: "1.0.0-a-b" has the pre-release "a-b". A dash with nothing after
    // it is refused.
    if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
        core = text.substr(0, dash);
        version.PreRelease = text.substr(dash + 1);
        if (version.PreRelease.empty()) {
            return std::nullopt;
        }
    }
    const auto parts = Split(core, '.');
    // "1.2" is read as 1.2.0. A fourth part is counted but not parsed, so "1.2.3.x" gives the same
    // version as "1.2.3".
    if (parts.size() < 2 || parts.size() > 4) {
        return std::nullopt;
    }
    const auto major = ParseCorePart(parts[0]);
    const auto minor = ParseCorePart(parts[1]);
    const auto patch = parts.size() >= 3 ? ParseCorePart(parts[2]) : std::optional<std::int32_t>(0);
    if (!major || !minor || !patch) {
        return std::nullopt;
    }
    version.Major = *major;
    version.Minor = *minor;
    version.Patch = *patch;
    return version;
}

int SemVer::Compare(std::string_view a, std::string_view b) {
    const auto versionA = TryParse(a);
    const auto versionB = TryParse(b);
    if (!versionA || !versionB) {
        return versionA ? 1 : (versionB ? -1 : 0);
    }
    for (const auto& [partA, partB] :
         {std::pair{versionA->Major, versionB->Major}, std::pair{versionA->Minor, versionB->Minor},
          std::pair{versionA->Patch, versionB->Patch}}) {
        if (partA != partB) {
            return Sign(partA, partB);
        }
    }
    return ComparePreReleases(versionA->PreRelease, versionB->PreRelease);
}

}  // namespace velmaro::updates
