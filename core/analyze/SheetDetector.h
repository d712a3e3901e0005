#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/analyze/Face.h"
#include "core/imaging/RectI.h"
#include "core/imaging/Rgb.h"

namespace velmaro::analyze {

// Whether a frame shows a photographed print sheet, and the region of the
// portrait to use, in the pixels of the image analysed.
struct SheetResult {
    bool IsSheet = false;
    // Faces with at least 0.4 of the largest face's area, the largest included.
    int32_t SimilarFaces = 0;
    // Grid cells holding the centre of a similar face, at least 1.
    int32_t Cells = 1;
    imaging::RectI Region;
    // "no-face", or "full", "grid", "margin" or "faces", possibly with "+faces" and "+trim".
    std::string How;

    bool operator==(const SheetResult&) const = default;
};

// A run of lines [Start, End).
using LineBand = std::pair<int32_t, int32_t>;

// Finds print sheets from white gutters and margins (white: every channel at
// least 225/255) and the faces the detector found. A frame is a sheet only when
// the band search found paper (gutters or a margin) and it holds several similar
// faces or face cells; several similar faces without paper are several people.
class SheetDetector {
public:
    static SheetResult Analyse(const imaging::Rgb& image, const std::vector<Face>& faces);

    // Runs of non-white lines at least 8 % of n long; white gaps shorter than
    // max(2, 0.6 % of n) inside the image are filled first. (0, n) when none.
    static std::vector<LineBand> Intervals(const std::vector<int32_t>& counts, int32_t full, int32_t n);

    // Cuts white paper below, left and right of the print that holds face (never
    // the top); appends "+trim" to how when it cuts.
    static imaging::RectI TrimPaper(const std::vector<uint8_t>& mask, int32_t width, int32_t height,
                                    const imaging::RectI& region, const Face& face, std::string& how);
};

}  // namespace velmaro::analyze
