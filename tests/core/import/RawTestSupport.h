#pragma once

#include "core/import/LibRaw.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

namespace velmaro::testing {

inline const std::filesystem::path Cr2 = "/usr/share/doc/rawtran/IMG_5952.CR2";

// The folder of the bridge library built with the tests, and of the fake bridges.
inline std::filesystem::path BuiltLibraries() {
    return std::filesystem::path(VELMARO_BINARY_DIR) / "lib";
}
inline std::filesystem::path FakeBridgeFolder(int abi) {
    return std::filesystem::path(VELMARO_BINARY_DIR) / "fake-bridges" / ("abi" + std::to_string(abi));
}

// The real bridge built with the tests.
inline const imports::LibRaw& RealBridge() {
    static const imports::LibRaw bridge(imports::LibRawNative::Resolve({BuiltLibraries()}));
    return bridge;
}

// Sets the process time zone for one scope.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        old_ = had_ ? old : "";
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (had_) {
            setenv("TZ", old_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    bool had_ = false;
    std::string old_;
};

}  // namespace velmaro::testing
