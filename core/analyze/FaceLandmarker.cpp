/*
 * Locates the face mesh by cropping, inferring and mapping back. Run gets its first crop from the
 * detected face and each later one from the mesh just found. Pass warps the image through
 * CropTransform, runs the model on the tensor, and Decode sends the points through that same
 * transform, so both steps must be given the same crop. Meshes therefore leave a pass in image
 * pixels, the space NextCrop reads them in.
 */
#include "core/analyze/FaceLandmarker.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "base/Errors.h"
#include "core/imaging/Warp.h"

namespace velmaro::analyze {
MeshCrop FaceLandmarker::FirstCrop(const Face& face) {
    const float dy = face.Kps[3] - face.Kps[1];
    const float dx = face.Kps[2] - face.Kps[0];
    const double theta = std::atan2(static_cast<double>(dy), static_cast<double>(dx)) * 180.0 / std::numbers::pi;
    return {face.Cx(), face.Cy(), std::max(face.W, face.H) * 1.5, theta};
}

MeshCrop FaceLandmarker::NextCrop(const Landmarks& previous) {
    const float dy = previous.Y[473] - previous.Y[468];
    const float dx = previous.X[473] - previous.X[468];
    const double theta = std::atan2(static_cast<double>(dy), static_cast<double>(dx)) * 180.0 / std::numbers::pi;
    // The bounds are taken after turning the mesh by -theta, so they follow the face's own axes;
    // bounds along the image axes would change with the tilt.
    const imaging::Affine level = imaging::Affine::RotateScale(-theta, 1.0);
    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    double maxX = -minX, maxY = -minX;
    for (size_t i = 0; i < 468; ++i) {
        const auto [x, y] = level.Apply(previous.X[i], previous.Y[i]);
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    // The turn was about the image origin, not the face, so the box centre must be turned back to
    // be an image point again.
    const auto [cx, cy] = imaging::Affine::RotateScale(theta, 1.0).Apply((minX + maxX) * 0.5, (minY + maxY) * 0.5);
    return {cx, cy, std::max(maxX - minX, maxY - minY) * 1.5, theta};
}

imaging::Affine FaceLandmarker::CropTransform(const MeshCrop& crop) {
    using imaging::Affine;
    // Centre to origin, then turn and scale, then move: the order keeps the turn about the crop
    // centre. With Side 512 and no tilt the scale is 2, so (128, 128) lands on (Cx, Cy) and (0,
    // 128) lands 256 pixels left of it.
    return Affine::Translate(-CropSide / 2.0, -CropSide / 2.0)
        .Then(Affine::RotateScale(crop.ThetaDeg, crop.Side / CropSide))
        .Then(Affine::Translate(crop.Cx, crop.Cy));
}

std::vector<float> FaceLandmarker::BuildTensor(const imaging::Rgb& crop) {
    std::vector<float> tensor(crop.R.size() * 3);
    for (size_t i = 0; i < crop.R.size(); ++i) {
        tensor[3 * i] = crop.R[i];
        tensor[3 * i + 1] = crop.G[i];
        tensor[3 * i + 2] = crop.B[i];
    }
    return tensor;
}

Landmarks FaceLandmarker::Decode(const std::vector<models::TensorOutput>& outputs, const MeshCrop& crop) {
    const std::vector<float>* mesh = nullptr;
    float logit = 0;
    for (const models::TensorOutput& output : outputs) {
        if (output.Values.size() == MeshValues) mesh = &output.Values;
        if (output.Values.size() == 1 && output.Name == "Identity_1") logit = output.Values[0];
    }
    if (!mesh) throw InvalidDataError("landmark çıktısı yok");

    const imaging::Affine m = CropTransform(crop);
    // Depth takes the crop's scale to stay in proportion with x and y; shift and tilt act only in
    // the image plane.
    const double depthScale = crop.Side / CropSide;
    Landmarks result;
    for (size_t j = 0; j < static_cast<size_t>(Landmarks::Count); ++j) {
        const auto [x, y] = m.Apply((*mesh)[3 * j], (*mesh)[3 * j + 1]);
        result.X[j] = static_cast<float>(x);
        result.Y[j] = static_cast<float>(y);
        result.Z[j] = static_cast<float>((*mesh)[3 * j + 2] * depthScale);
    }
    result.Confidence = 1.0f / (1.0f + std::exp(-logit));
    return result;
}

Landmarks FaceLandmarker::Pass(const imaging::SourceImage& image, const MeshCrop& crop) const {
    const imaging::WarpResult warped = imaging::Warp::Apply(image, CropTransform(crop), CropSide, CropSide);
    std::vector<float> tensor = BuildTensor(warped.Image);
    const auto outputs = pool_.Run("face-landmarker", [&](Ort::Session& session) {
        return models::ModelRun::All(session, std::nullopt, {1, CropSide, CropSide, 3}, tensor);
    });
    return Decode(outputs, crop);
}

Landmarks FaceLandmarker::Run(const imaging::SourceImage& image, const Face& face, int32_t passes) const {
    Landmarks result = Pass(image, FirstCrop(face));
    // The first pass is already done, so 3 passes loop twice and a count of 1 or less skips the
    // loop.
    for (int32_t pass = 1; pass < passes; ++pass)
        result = Pass(image, NextCrop(result));
    return result;
}

}  // namespace velmaro::analyze
