/*
 * Decodes the names udev gives to label links, one character at a time. A backslash, an "x" and
 * two hexadecimal digits become one byte; anything else is copied unchanged.
 */
#include "platform/RemovableVolumes.h"

namespace velmaro::platform {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string RemovableVolumes::DecodeLabelName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
            const int high = HexDigit(name[i + 2]);
            const int low = HexDigit(name[i + 3]);
            if (high >= 0 && low >= 0) {
                // "\x20" gives 2*16 + 0 = 32, a space; the loop's own step skips the fourth
                // character.
                out.push_back(static_cast<char>(high * 16 + low));
                i += 3;
                continue;
            }
        }
        out.push_back(name[i]);
    }
    return out;
}

}  // namespace velmaro::platform
