#pragma once

#include <vector>

#include "core/print/PrintRecords.h"

namespace velmaro::print {

// The built-in papers, in the order the settings offer them.
struct Presets {
    static const std::vector<Paper>& Papers();
    // The first paper whose id equals the argument ignoring ASCII case; an unknown
    // id is an argument error naming every known id.
    static const Paper& PaperById(const std::string& id);
};

}  // namespace velmaro::print
