#pragma once

#include <string>
#include <string_view>

// ASCII letter case and white space without the process locale: ids,
// extensions, hashes and names compare the same under a Turkish locale (where
// 'I' lowers to dotless 'ı') as anywhere else. Bytes outside A-Z and a-z, UTF-8
// included, stay as they are.
namespace velmaro::ascii {

constexpr char ToLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char ToUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string ToLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        c = ToLower(c);
    }
    return lower;
}

constexpr bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ToLower(a[i]) != ToLower(b[i])) {
            return false;
        }
    }
    return true;
}

// The white space of the C locale: space, tab, line feed, vertical tab, form
// feed, carriage return.
inline constexpr std::string_view Space = " \t\n\v\f\r";

// The text without the given bytes at either end (by default the white space
// above); a text of nothing but them becomes empty.
constexpr std::string_view Trim(std::string_view text, std::string_view bytes = Space) {
    const std::size_t first = text.find_first_not_of(bytes);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(bytes) - first + 1);
}

constexpr bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && EqualsIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace velmaro::ascii
