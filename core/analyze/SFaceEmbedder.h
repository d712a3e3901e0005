#pragma once

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "core/analyze/Face.h"
#include "core/analyze/FaceEmbedding.h"
#include "core/imaging/Affine.h"
#include "core/imaging/Rgb.h"
#include "core/imaging/SourceImage.h"
#include "core/models/OrtPool.h"

namespace velmaro::analyze {

// Turns a detected face into an identity embedding with the "sface" model: the
// face is aligned onto a fixed five-point template in a 112 x 112 crop, fed as
// planar RGB 0..255, and the first output is L2-normalised. Keeps no state, so
// several threads may embed at once.
class SFaceEmbedder {
public:
    static constexpr int32_t CropSide = 112;

    explicit SFaceEmbedder(models::OrtPool& pool) : pool_(pool) {}

    // Null when the face's key points cannot be aligned (not finite, or all in one
    // place) or the model gives a non-finite vector: such a frame has no identity.
    std::shared_ptr<FaceEmbedding> Embed(const imaging::SourceImage& source, const Face& face) const;

    // The least-squares similarity fit (rotation, uniform scale, translation) of the
    // five key points onto the template, mapping source to crop pixels. Nothing for
    // key points that are not finite or too close together to fit.
    static std::optional<imaging::Affine> AlignTransform(const std::array<float, 10>& keypoints);

    // [1, 3, 112, 112]: R, G and B planes times 255, rows top to bottom.
    static std::vector<float> BuildTensor(const imaging::Rgb& crop);

    // x / max(|x|, 1e-9) in double, stored as float; nothing when the vector is
    // empty or not finite.
    static std::optional<std::vector<float>> Normalise(const std::vector<float>& raw);

private:
    models::OrtPool& pool_;
};

}  // namespace velmaro::analyze
