#pragma once

#include <cstdint>
#include <vector>

#include "core/analyze/Face.h"
#include "core/analyze/YuNetDetector.h"
#include "core/imaging/Rgb.h"
#include "core/models/OrtPool.h"

namespace velmaro::analyze {

// Finds the faces of a preview. The "yunet" detector looks first; when it finds no
// face, or only faces small against the frame (a group photo, a crowd), the
// "yunet-far" detector, made for distant faces, looks again at the whole preview
// and at its four overlapping quarters, and both detectors' faces are merged.
// Without the "yunet-far" model file only the first detector runs.
class FaceFinder {
public:
    static constexpr float ScoreThreshold = 0.6f;
    static constexpr float OverlapThreshold = 0.3f;
    // The second detector looks where the first found nothing, at small image parts;
    // it must be surer of a face (at 0.6 it saw one in a coffee cup).
    static constexpr float FarScoreThreshold = 0.7f;
    // The largest face found first must be at least this share of the preview's
    // shorter side for the second look to be skipped.
    static constexpr float SmallFaceShare = 0.2f;
    // Side of a quarter as a share of the preview's side (quarters overlap).
    static constexpr float QuarterShare = 0.6f;

    explicit FaceFinder(models::OrtPool& pool);

    // Faces in preview pixels, best score first, without overlaps.
    std::vector<Face> Find(const imaging::Rgb& preview) const;

    // Whether the first detector's faces call for the second look.
    static bool NeedsFarLook(const std::vector<Face>& faces, const imaging::Rgb& preview);
    // The part of the image from (x0, y0) of the given size.
    static imaging::Rgb Cut(const imaging::Rgb& image, int32_t x0, int32_t y0, int32_t width, int32_t height);

private:
    std::vector<Face> FarLook(const imaging::Rgb& preview) const;

    models::OrtPool& pool_;
    YuNetDetector near_;
    YuNetDetector far_;
};

}  // namespace velmaro::analyze
