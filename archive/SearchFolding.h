#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmaro::archive {

// The text folding of the archive search: customers are typed at the counter
// without Turkish letters and in any case, so stored and typed text are folded
// alike. Nothing here looks at the process locale.
class SearchFolding {
public:
    // Turkish letters to their plain Latin base (İ, ı, Î → i; Ş → s ...), A-Z to
    // lower case, other characters of the basic plane to their invariant lower
    // case; every character stays one character.
    static std::string Fold(std::string_view text);
    // White-space separated pieces, each reduced to its letters and digits; pieces
    // that end up empty are dropped.
    static std::vector<std::string> Words(std::string_view text);
    // Only the letters and decimal digits of the text, in order.
    static std::string LettersAndDigits(std::string_view text);
    // The ASCII digits 0-9 of the text, in order.
    static std::string AsciiDigits(std::string_view text);
    // White space at both ends removed (the Unicode white-space set, not only ASCII).
    static std::string Trim(std::string_view text);
    // Pieces between runs of white space.
    static std::vector<std::string> SplitWhiteSpace(std::string_view text);
    static bool HasDecimalDigit(std::string_view text);
};

}  // namespace velmaro::archive
