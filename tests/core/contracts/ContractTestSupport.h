#pragma once

#include <string>
#include <string_view>

#include "core/contracts/Contracts.h"
#include "core/contracts/CoreJson.h"

namespace velmaro::testing {

// Any contract type (not only the roots) written and read with the core settings.
template <typename T>
std::string Written(const T& value) {
    return json::Write(contract::ToValue(value), CoreJson::WriterSettings());
}

template <typename T>
T ReadAs(std::string_view text) {
    return contract::FromTree<T>(json::Parse(text, CoreJson::ReaderSettings()));
}

// Joins lines with CR LF, as the core writer does.
inline std::string Crlf(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (std::string_view line : lines) {
        if (!text.empty()) text += "\r\n";
        text += line;
    }
    return text;
}

}  // namespace velmaro::testing
