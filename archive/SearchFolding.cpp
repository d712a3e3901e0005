/*
 * Reduces text to comparable forms for the search. ForEachCodePoint decodes the UTF-8 and gives
 * each visitor the code point together with its source bytes, so the filters and splitters can
 * copy input unchanged while Fold rewrites letters. Words combines SplitWhiteSpace with
 * LettersAndDigits but does not fold, so a caller that wants both calls Fold first. AsciiDigits
 * alone works on single bytes.
 */
#include "archive/SearchFolding.h"

#include <unicode/uchar.h>

#include "base/Utf8.h"

namespace velmaro::archive {

namespace {

// Walks the code points of a UTF-8 text; a broken byte reads as U+FFFD.
template <typename Visit>
void ForEachCodePoint(std::string_view text, Visit visit) {
    // The loop has no increment of its own: NextOrReplacement moves i past what it decoded, and
    // start keeps the beginning of those bytes.
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const auto c = static_cast<UChar32>(utf8::NextOrReplacement(text, i));
        visit(c, text.substr(start, i - start));
    }
}

// The Turkish letters (and the circumflex vowels of loan words) that fold to a
// plain Latin letter; 0 for any other character.
char TurkishBase(UChar32 c) {
    switch (c) {
        case U'I':
        case U'i':
        case U'Î':
        case U'î':
        case U'İ':
        case U'ı': return 'i';
        case U'Â':
        case U'â': return 'a';
        case U'Ç':
        case U'ç': return 'c';
        case U'Ö':
        case U'ö': return 'o';
        case U'Û':
        case U'Ü':
        case U'û':
        case U'ü': return 'u';
        case U'Ğ':
        case U'ğ': return 'g';
        case U'Ş':
        case U'ş': return 's';
        // Zero tests as false, which lets Fold use the result directly as its condition.
        default: return 0;
    }
}

bool IsLetterOrDigit(UChar32 c) {
    // Combining marks are not in the list. An s followed by a separate combining cedilla therefore
    // keeps the s and loses the mark.
    switch (u_charType(c)) {
        case U_UPPERCASE_LETTER:
        case U_LOWERCASE_LETTER:
        case U_TITLECASE_LETTER:
        case U_MODIFIER_LETTER:
        case U_OTHER_LETTER:
        case U_DECIMAL_DIGIT_NUMBER: return true;
        default: return false;
    }
}

// The white-space set of the counter input: ASCII controls TAB..CR, space, NEL,
// no-break space and the Unicode space separators.
bool IsWhiteSpace(UChar32 c) {
    // The range ends at U+200A, so the zero-width space U+200B does not separate words.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::string SearchFolding::Fold(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    ForEachCodePoint(text, [&](UChar32 c, std::string_view raw) {
        // The Turkish table has to come before the general lower-casing, which would leave ş as ş.
        // "ŞİMŞEK" becomes "simsek".
        if (char base = TurkishBase(c)) {
            out.push_back(base);
        } else if (c >= 'A' && c <= 'Z') {
            out.push_back(static_cast<char>(c - 'A' + 'a'));
        } else if (c > 0x7F && c <= 0xFFFF) {
            // A broken byte arrives as U+FFFD and is written out as that character, so the result
            // can be longer than the input. Characters above U+FFFF take the last branch and keep
            // their bytes.
            UChar32 lower = u_tolower(c);
            utf8::Append(out, static_cast<char32_t>(lower <= 0xFFFF ? lower : c));
        } else {
            out.append(raw);
        }
    });
    return out;
}

std::string SearchFolding::LettersAndDigits(std::string_view text) {
    std::string out;
    ForEachCodePoint(text, [&](UChar32 c, std::string_view raw) {
        if (IsLetterOrDigit(c)) {
            out.append(raw);
        }
    });
    return out;
}

std::vector<std::string> SearchFolding::SplitWhiteSpace(std::string_view text) {
    std::vector<std::string> pieces;
    std::string current;
    ForEachCodePoint(text, [&](UChar32 c, std::string_view raw) {
        if (IsWhiteSpace(c)) {
            if (!current.empty()) {
                pieces.push_back(std::move(current));
                // A moved-from string has an unspecified value, so it is cleared before the next
                // piece is collected.
                current.clear();
            }
        } else {
            current.append(raw);
        }
    });
    // The last piece has no white space after it to push it out.
    if (!current.empty()) {
        pieces.push_back(std::move(current));
    }
    return pieces;
}

std::vector<std::string> SearchFolding::Words(std::string_view text) {
    std::vector<std::string> words;
    for (const auto& piece : SplitWhiteSpace(text)) {
        // Punctuation inside a piece joins its parts: "Ali-Can" gives "AliCan", while a lone "-"
        // gives nothing and is dropped.
        std::string word = LettersAndDigits(piece);
        if (!word.empty()) {
            words.push_back(std::move(word));
        }
    }
    return words;
}

std::string SearchFolding::AsciiDigits(std::string_view text) {
    std::string out;
    // Bytes of a multi-byte UTF-8 character are all 0x80 or above, so none can be mistaken for a
    // digit.
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            out.push_back(c);
        }
    }
    return out;
}

std::string SearchFolding::Trim(std::string_view text) {
    // Positions are byte offsets, and npos means that nothing but white space has been seen. For "
    // a b " first ends at 1 and last at 4, one past the b, which leaves "a b".
    std::size_t first = std::string_view::npos;
    std::size_t last = 0;
    std::size_t offset = 0;
    ForEachCodePoint(text, [&](UChar32 c, std::string_view raw) {
        if (!IsWhiteSpace(c)) {
            if (first == std::string_view::npos) {
                first = offset;
            }
            last = offset + raw.size();
        }
        offset += raw.size();
    });
    if (first == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(first, last - first));
}

bool SearchFolding::HasDecimalDigit(std::string_view text) {
    // The walk cannot be stopped early, so the flag stays set once a digit is found. Digits of
    // other scripts count here, unlike in AsciiDigits.
    bool found = false;
    ForEachCodePoint(text,
                     [&](UChar32 c, std::string_view) { found = found || u_charType(c) == U_DECIMAL_DIGIT_NUMBER; });
    return found;
}

}  // namespace velmaro::archive
