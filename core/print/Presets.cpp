/*
 * Holds the fixed paper table and looks papers up in it by id.
 */
#include "core/print/Presets.h"

#include "base/AsciiText.h"
#include "base/Errors.h"

namespace velmaro::print {

// Built on the first call and kept until the program ends, so references returned from here and
// from PaperById stay valid.
const std::vector<Paper>& Presets::Papers() {
    static const std::vector<Paper> papers{
        {"10x15", "10×15 cm", 100, 150},
        {"13x18", "13×18 cm", 130, 180},
        {"4x6in", "4×6 in (dye-sub 10×15)", 101.6, 152.4},
        {"5x7in", "5×7 in (dye-sub 13×18)", 127, 177.8},
        {"a4", "A4", 210, 297},
    };
    return papers;
}

const Paper& Presets::PaperById(const std::string& id) {
    // Collected during the search, so it is complete when nothing matched.
    std::string known;
    for (const Paper& paper : Papers()) {
        if (ascii::EqualsIgnoringCase(paper.Id, id)) return paper;
        known += known.empty() ? paper.Id : ", " + paper.Id;
    }
    throw ArgumentError("Bilinmeyen kâğıt: " + id + " (var olanlar: " + known + ")");
}

}  // namespace velmaro::print
