/*
 * Finds faces in two passes. Find runs the near detector and, if NeedsFarLook asks for it and the
 * second model file exists, adds the faces from FarLook. FarLook brings detections from the
 * cut-out quarters back to preview pixels, so that one overlap suppression can work on the joined
 * list.
 */
#include "core/analyze/FaceFinder.h"

#include <algorithm>
#include <filesystem>

#include "base/Rounding.h"

namespace velmaro::analyze {
namespace {

constexpr const char* FarModel = "yunet-far";

}  // namespace

FaceFinder::FaceFinder(models::OrtPool& pool) : pool_(pool), near_(pool, "yunet"), far_(pool, FarModel) {}

bool FaceFinder::NeedsFarLook(const std::vector<Face>& faces, const imaging::Rgb& preview) {
    const float shorter = static_cast<float>(std::min(preview.Width, preview.Height));
    // True for an empty list too, so finding no face also leads to the second look. On an 800 x
    // 600 preview, one face at least about 120 high is enough to skip it.
    return std::none_of(faces.begin(), faces.end(),
                        [&](const Face& face) { return face.H >= shorter * SmallFaceShare; });
}

imaging::Rgb FaceFinder::Cut(const imaging::Rgb& image, int32_t x0, int32_t y0, int32_t width, int32_t height) {
    imaging::Rgb part(width, height);
    for (int32_t y = 0; y < height; ++y) {
        // The rectangle must lie inside the image; the copies below do not check it.
        const size_t from = static_cast<size_t>(y0 + y) * image.Width + x0;
        const size_t to = static_cast<size_t>(y) * width;
        std::copy_n(image.R.begin() + from, width, part.R.begin() + to);
        std::copy_n(image.G.begin() + from, width, part.G.begin() + to);
        std::copy_n(image.B.begin() + from, width, part.B.begin() + to);
    }
    return part;
}

std::vector<Face> FaceFinder::FarLook(const imaging::Rgb& preview) const {
    std::vector<Face> found = far_.Detect(preview, FarScoreThreshold, OverlapThreshold);
    // A width of 800 gives parts 480 wide starting at 0 and 320, so they share 160 columns, and a
    // face up to that width fits whole into one of them.
    const int32_t w = std::max(1, TruncateToInt32(static_cast<float>(preview.Width) * QuarterShare));
    const int32_t h = std::max(1, TruncateToInt32(static_cast<float>(preview.Height) * QuarterShare));
    for (const int32_t y0 : {0, preview.Height - h}) {
        for (const int32_t x0 : {0, preview.Width - w}) {
            for (const Face& face : far_.Detect(Cut(preview, x0, y0, w, h), FarScoreThreshold, OverlapThreshold)) {
                // The detector reports positions within the part; adding its corner at scale 1
                // turns them into preview positions.
                found.push_back(face.Scaled(1.0f, static_cast<float>(x0), static_cast<float>(y0)));
            }
        }
    }
    return found;
}

std::vector<Face> FaceFinder::Find(const imaging::Rgb& preview) const {
    std::vector<Face> faces = near_.Detect(preview, ScoreThreshold, OverlapThreshold);
    if (!NeedsFarLook(faces, preview) || !std::filesystem::exists(pool_.Store().PathOf(FarModel))) return faces;
    const std::vector<Face> far = FarLook(preview);
    faces.insert(faces.end(), far.begin(), far.end());
    // One face can be found by both detectors and in several overlapping quarters, so the joined
    // list needs another suppression.
    return YuNetDetector::Suppress(std::move(faces), OverlapThreshold);
}

}  // namespace velmaro::analyze
