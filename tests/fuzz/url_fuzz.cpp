// URLs from update manifests and the update API's settings. Parse never throws;
// Resolve fails only with ArgumentError and gives an absolute URL; escaping gives
// only unreserved characters and percent escapes, and unescapes to the input.

#include <cctype>

#include "base/Errors.h"
#include "fuzz/FuzzTarget.h"
#include "updates/Url.h"

namespace velmaro::fuzz {

using updates::Url;

namespace {

// Needs two hex digits after each '%': std::stoi throws on text that doesn't start as a number.
// "%2F" gives 47, the character '/', and the extra step of 2 plus the loop's own moves past all
// three characters.
std::string Unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool Unreserved(char c) {
    // The cast matters because std::isalnum is undefined for negative values, which bytes above
    // 127 have where char is signed.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '~';
}

void CheckEscape(std::string_view text) {
    const std::string escaped = Url::EscapeDataString(text);
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '%') {
            FUZZ_CHECK(Unreserved(escaped[i]));
            continue;
        }
        // Keeps the two reads below inside the string: "%4" has size 2, so 0 + 2 < 2 fails. The
        // loop doesn't skip the digits, which pass as unreserved characters on their own turns.
        FUZZ_CHECK(i + 2 < escaped.size());
        FUZZ_CHECK(std::isxdigit(static_cast<unsigned char>(escaped[i + 1])) &&
                   !std::islower(static_cast<unsigned char>(escaped[i + 1])));
        FUZZ_CHECK(std::isxdigit(static_cast<unsigned char>(escaped[i + 2])) &&
                   !std::islower(static_cast<unsigned char>(escaped[i + 2])));
    }
    // Comes after the loop, which has by then established the form that Unescape relies on.
    FUZZ_CHECK(Unescape(escaped) == text);
}

}  // namespace

std::vector<Seed> Seeds() {
    return {{"installer", Pair("https://indir.velmaro.com.tr/1.4.0/velmaro.tar.gz", "../1.5.0/x?y=1#z")},
            {"api", Pair("https://user@api.velmaro.com.tr:8443/v1/?q=%20", "check")},
            {"loopback", Pair("http://[::1]:8080/a b", "//127.0.0.1/")}};
}

void TestOne(Input input) {
    // The same bytes serve twice: whole as text to escape, and split into a base and a relative
    // reference.
    const std::string_view text = Text(input);
    const auto [baseText, relativeText] = SplitPair(input);
    const std::string_view base = baseText, relative = relativeText;
    NoThrow([&] {
        if (const auto url = Url::Parse(base)) {
            FUZZ_CHECK(!url->Scheme.empty());
            // The result is dropped on purpose, as either answer is fine and only an exception
            // would count.
            url->IsLoopback();
        }
        CheckEscape(text);
    });
    std::string resolved;
    try {
        resolved = Url::Resolve(base, relative);
    } catch (const ArgumentError&) {
        // A refused pair ends the case here, before the empty string could be checked as a
        // resolved URL.
        return;
    } catch (...) {
        FailOnException(__FILE__, __LINE__, "Resolve failed other than with ArgumentError");
    }
    NoThrow([&] { FUZZ_CHECK(Url::Parse(resolved).has_value()); });
}

}  // namespace velmaro::fuzz
