#pragma once

#include <QString>
#include <string>

namespace velmaro::app::vm {

// The services' UTF-8 texts as Qt texts.
inline QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace velmaro::app::vm
