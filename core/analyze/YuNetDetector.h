#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/analyze/Face.h"
#include "core/imaging/Img.h"
#include "core/imaging/Rgb.h"
#include "core/models/ModelRun.h"
#include "core/models/OrtPool.h"

namespace velmaro::analyze {

// Finds faces with the "yunet" model (or another model of its interface): the image is letterboxed into 640 x 640 at
// the top-left corner, auto-levelled and fed as BGR 0..255; the three strides'
// outputs are decoded, sorted by score and overlaps suppressed greedily.
// Keeps no state between calls; any number of threads may detect at once.
class YuNetDetector {
public:
    static constexpr int32_t InputSide = 640;

    explicit YuNetDetector(models::OrtPool& pool, std::string modelId = "yunet")
        : pool_(pool), modelId_(std::move(modelId)) {}

    // Faces in the image's pixels, best score first, without overlaps.
    std::vector<Face> Detect(const imaging::Rgb& image, float scoreThreshold, float overlapThreshold) const;

    // Black and white points (0..1) of the auto-levels step; (0, 1) leaves the image as it is.
    static std::pair<float, float> Levels(const imaging::Plane& red, const imaging::Plane& green,
                                          const imaging::Plane& blue);
    static float IoU(const Face& a, const Face& b);

    // The parts of Detect, each a pure function.
    // Letterbox scale min(640 / W, 640 / H) in float32; an empty image is an argument error.
    static float LetterboxScale(int32_t width, int32_t height);
    // The [1, 3, 640, 640] input tensor.
    static std::vector<float> BuildTensor(const imaging::Rgb& image);
    // Candidates of the three strides that reach the threshold, in stride and cell order.
    static std::vector<Face> Decode(const std::vector<models::TensorOutput>& outputs, float scale,
                                    float scoreThreshold);
    // Best score first, equal scores in stride and cell order; a candidate is kept only
    // when its overlap with every kept face is below the threshold.
    static std::vector<Face> Suppress(std::vector<Face> candidates, float overlapThreshold);

private:
    models::OrtPool& pool_;
    std::string modelId_;
};

}  // namespace velmaro::analyze
