#pragma once

#include <string>

namespace velmaro::platform {

// Random ids from the system's cryptographic source.
struct RandomId {
    // A random (version 4) GUID as 32 lower-case hexadecimal digits.
    static std::string GuidDigits();
    // The same in its 36-character hyphenated form.
    static std::string Guid();
};

}  // namespace velmaro::platform
