/*
 * Aligns a face by its five key points, feeds the crop to the embedding model and scales the
 * result to unit length. Embed runs the steps in order: AlignTransform fits the source to the
 * template, the inverse of that fit drives the warp, BuildTensor lays out the colour planes and
 * Normalise checks the output. Unusable key points or values end in null, while a model without
 * outputs throws.
 */
#include "core/analyze/SFaceEmbedder.h"

#include <algorithm>
#include <cmath>

#include "base/Errors.h"
#include "core/imaging/Warp.h"
#include "core/models/ModelRun.h"

namespace velmaro::analyze {

namespace {

// Target points in the crop, in the detector's key-point order: right eye, left
// eye, nose tip, right mouth corner, left mouth corner.
constexpr std::array<double, 10> Template{38.2946, 51.6963, 73.5318, 51.5014, 56.0252,
                                          71.7366, 41.5493, 92.3655, 70.7299, 92.2041};

// Spread (sum of squared distances from the mean) below which the points are
// taken to be one point: the fit would divide by about zero.
constexpr double MinSpread = 1e-6;

}  // namespace

std::optional<imaging::Affine> SFaceEmbedder::AlignTransform(const std::array<float, 10>& keypoints) {
    for (float v : keypoints) {
        if (!std::isfinite(v)) return std::nullopt;
    }
    double px = 0, py = 0, qx = 0, qy = 0;
    for (int k = 0; k < 5; ++k) {
        px += keypoints[2 * k];
        py += keypoints[2 * k + 1];
        qx += Template[2 * k];
        qy += Template[2 * k + 1];
    }
    px /= 5;
    py /= 5;
    qx /= 5;
    qy /= 5;
    // With both point sets taken from their centroids, the best a (scale times cosine) and b
    // (scale times sine) are these sums divided by the spread. For key points that are the
    // template at double size, dot is half of spread and cross is 0, so a = 0.5 and b = 0.
    double dot = 0, cross = 0, spread = 0;
    for (int k = 0; k < 5; ++k) {
        const double ux = keypoints[2 * k] - px, uy = keypoints[2 * k + 1] - py;
        const double vx = Template[2 * k] - qx, vy = Template[2 * k + 1] - qy;
        dot += ux * vx + uy * vy;
        cross += ux * vy - uy * vx;
        spread += ux * ux + uy * uy;
    }
    if (!(spread > MinSpread)) return std::nullopt;
    const double a = dot / spread;
    const double b = cross / spread;
    // The offsets send the key points' centroid exactly onto the template's centroid.
    imaging::Affine t{a, -b, qx - (a * px - b * py), b, a, qy - (b * px + a * py)};
    // a * a + b * b is the squared scale; near zero the fit would squash the face into a point and
    // have no usable inverse.
    if (!std::isfinite(t.C) || !std::isfinite(t.F) || !(a * a + b * b > 1e-12)) return std::nullopt;
    return t;
}

std::vector<float> SFaceEmbedder::BuildTensor(const imaging::Rgb& crop) {
    const size_t plane = crop.R.size();
    std::vector<float> tensor(plane * 3);
    for (size_t i = 0; i < plane; ++i) {
        tensor[i] = crop.R[i] * 255.0f;
        tensor[plane + i] = crop.G[i] * 255.0f;
        tensor[2 * plane + i] = crop.B[i] * 255.0f;
    }
    return tensor;
}

std::optional<std::vector<float>> SFaceEmbedder::Normalise(const std::vector<float>& raw) {
    double sum = 0;
    for (float x : raw)
        sum += static_cast<double>(x) * x;
    // One NaN or infinite element makes the sum non-finite, so this single test covers the whole
    // vector.
    if (raw.empty() || !std::isfinite(sum)) return std::nullopt;
    const double norm = std::max(std::sqrt(sum), 1e-9);
    std::vector<float> out(raw.size());
    for (size_t i = 0; i < raw.size(); ++i)
        out[i] = static_cast<float>(raw[i] / norm);
    return out;
}

std::shared_ptr<FaceEmbedding> SFaceEmbedder::Embed(const imaging::SourceImage& source, const Face& face) const {
    const std::optional<imaging::Affine> align = AlignTransform(face.Kps);
    if (!align) return nullptr;
    const imaging::WarpResult crop = imaging::Warp::Apply(source, align->Inverse(), CropSide, CropSide);
    std::vector<float> tensor = BuildTensor(crop.Image);
    const auto outputs = pool_.Run("sface", [&](Ort::Session& session) {
        return models::ModelRun::All(session, std::nullopt, {1, 3, CropSide, CropSide}, tensor);
    });
    if (outputs.empty()) throw InvalidOperationError("sface: model has no output");
    std::optional<std::vector<float>> vector = Normalise(outputs.front().Values);
    if (!vector) return nullptr;
    return std::make_shared<FaceEmbedding>(std::move(*vector));
}

}  // namespace velmaro::analyze
