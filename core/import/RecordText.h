#pragma once

#include <charconv>
#include <string>

#include "core/imaging/SourceImage.h"

namespace velmaro::imports {

// Values in the log text form of records: numbers never through the locale.
template <typename Number>
std::string RecordText(Number value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

inline std::string RecordText(bool value) {
    return value ? "True" : "False";
}

inline std::string RecordText(const imaging::SourceImage& image) {
    return "SourceImage " + RecordText(image.Width()) + "x" + RecordText(image.Height()) + " " +
           RecordText(image.BitsPerChannel()) + "-bit";
}

}  // namespace velmaro::imports
