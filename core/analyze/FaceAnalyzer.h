#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/analyze/FaceAnalysis.h"
#include "core/analyze/FaceFinder.h"
#include "core/analyze/FaceLandmarker.h"
#include "core/imaging/Rgb.h"
#include "core/imaging/SourceImage.h"
#include "core/import/SourceFormat.h"
#include "core/models/OrtPool.h"

namespace velmaro::analyze {

// Called with a stage name ("preview", "yunet", "orientation", "landmarks",
// "metrics") and its milliseconds, on the analysing thread.
using StageCallback = std::function<void(std::string_view stage, double ms)>;

// Turns one decoded photo into a FaceAnalysis: detection on a preview of at most
// 800 pixels, the upright decision and turn, print-sheet detection, the chosen
// face's resolution gate, mesh, head geometry, metrics, backdrop and notes.
// Holds only its detector and landmarker; all other state lives in the call.
class FaceAnalyzer {
public:
    static constexpr int32_t PreviewSide = 800;

    explicit FaceAnalyzer(models::OrtPool& pool) : finder_(pool), landmarker_(pool) {}

    // When the analysis turns the photo, source is replaced by the turned image, but
    // only together with a returned result: a failing analysis leaves it as it was.
    FaceAnalysis Analyze(imaging::SourceImage& source, imports::SourceFormat format, double resolutionScale,
                         const std::optional<imaging::Rgb>& preview, const StageCallback& stage, bool autoOrient,
                         int32_t exifOrientation) const;

    // The outcome of the orientation search on a preview.
    struct OrientResult {
        std::vector<Face> Faces;  // in the pixels of the preview turned by Turns
        std::string Decision;
        double Score = 0;
        int32_t Turns = 0;  // clockwise quarter turns
    };
    OrientResult Orient(const imaging::Rgb& preview, const std::vector<Face>& faces) const;
    // One turned candidate: the faces found on the preview turned by q quarter turns
    // and their upright score.
    using TurnTrial = std::function<std::pair<std::vector<Face>, double>(int32_t q)>;
    // The decision of Orient given the first upright score: a clearly upright face
    // (0.8 and more) is confirmed at once; otherwise the three turns are tried and
    // the best face wins, each turn having to beat the best so far by more than 0.02.
    // Kept as it is, the frame is confirmed from 0.45 on, else kept with low
    // confidence; no upright face anywhere keeps the frame as it is.
    static OrientResult Decide(const std::vector<Face>& faces, double firstScore, const TurnTrial& tryTurn);
    // Detector score times mesh confidence of the largest face when both its key points
    // and its mesh look upright; -1 otherwise.
    double UprightScore(const imaging::Rgb& preview, const std::vector<Face>& faces) const;

    // Eyes above the nose above the mouth, eye line within 40 degrees of level.
    static bool IsUpright(const Face& face);
    // Confident mesh with forehead, eyes, nose tip and chin in order downwards and a
    // near-level iris line.
    static bool LandmarksUpright(const Landmarks& mesh);
    // Backdrop unevenness in L* around a face (preview pixels); NaN without enough samples.
    static double Backdrop(const imaging::Rgb& preview, const Face& face);
    // Sorts values and returns the upper median.
    static double Median(std::vector<double>& values);
    // An opaque 8-bit copy of a working image.
    static imaging::SourceImage PreviewSource(const imaging::Rgb& rgb);
    // "0.00" with a decimal point, halves away from zero.
    static std::string TwoDecimals(double value);

private:
    FaceFinder finder_;
    FaceLandmarker landmarker_;
};

}  // namespace velmaro::analyze
