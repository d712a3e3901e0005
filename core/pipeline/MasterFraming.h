#pragma once

// How the master is framed from the source and where its head really ends: the
// pure geometry steps of the pipeline, each on plain planes.

#include <cstdint>
#include <optional>

#include "core/analyze/FaceAnalysis.h"
#include "core/contracts/Recipe.h"
#include "core/imaging/Affine.h"
#include "core/imaging/Img.h"
#include "core/imaging/RectI.h"
#include "core/pipeline/PhotoCanvas.h"

namespace velmaro::pipeline {

struct FramingOptions {
    double MaxHeadPx = 900;    // the master is never enlarged beyond this head height
    double TopHeads = 0.3;     // space above the crown, in head heights
    double BottomHeads = 1.6;  // space below the chin
    double WidthHeads = 2.4;   // master width
};

struct MasterFrame {
    GeometryInfo Geometry;
    int32_t Width = 0;
    int32_t Height = 0;
    imaging::Affine MasterFromSource;
};

class MasterFraming {
public:
    // The head upright and scaled (never up) with the eyes centred; needs the
    // analysis's head geometry (invalid data without it).
    static MasterFrame Frame(const analyze::FaceAnalysis& analysis, const FramingOptions& options);

    // Zeroes the coverage of every master pixel whose centre maps outside the
    // source region (inclusive bounds), for scanned print sheets.
    static void RestrictToRegion(imaging::Plane& coverage, int32_t w, int32_t h,
                                 const imaging::Affine& masterFromSource, const imaging::RectI& region);

    // Zeroes the coverage of every master pixel whose centre maps outside the photo
    // that lies on a canvas.
    static void RestrictToPhoto(imaging::Plane& coverage, int32_t w, int32_t h, const imaging::Affine& masterFromSource,
                                const PhotoOutline& photo);

    // The share of the head that the source does not cover: of the ellipse from the
    // skull crown to the chin and from the left to the right face edge (master
    // rows and columns), widened on every side by margin head heights.
    static double HeadOutside(const imaging::Plane& coverage, int32_t w, int32_t h, double left, double right,
                              double crownY, double chinY, double margin);

    // The first master row below the end of the source on the centre column; none
    // when the source reaches the bottom edge, 0 when the column is uncovered.
    static std::optional<double> SourceBottom(const imaging::Plane& coverage, int32_t w, int32_t h);

    // True when more than an eighth of the band's columns show the person touching
    // the top edge of the source.
    static bool HeadClippedTop(const imaging::Plane& alpha, const imaging::Plane& coverage, int32_t w, int32_t h,
                               double cx, double halfWidth);
};

}  // namespace velmaro::pipeline
