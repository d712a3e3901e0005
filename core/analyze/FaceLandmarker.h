#pragma once

#include <vector>

#include "core/analyze/Face.h"
#include "core/analyze/Landmarks.h"
#include "core/imaging/Affine.h"
#include "core/imaging/Rgb.h"
#include "core/imaging/SourceImage.h"
#include "core/models/ModelRun.h"
#include "core/models/OrtPool.h"

namespace velmaro::analyze {

// A square crop of an image: centre, side and the direction of its x axis.
struct MeshCrop {
    double Cx = 0;
    double Cy = 0;
    double Side = 0;
    double ThetaDeg = 0;

    bool operator==(const MeshCrop&) const = default;
};

// Places the 478-point mesh of the "face-landmarker" model on a face: a rotated
// 256 x 256 crop around it goes in as NHWC RGB 0..1 under the model's first
// input; the mesh comes back in crop pixels and is mapped to the image. Further
// passes re-centre and level the crop on the previous mesh. Keeps no state.
class FaceLandmarker {
public:
    static constexpr int32_t CropSide = 256;
    static constexpr size_t MeshValues = 478 * 3;

    explicit FaceLandmarker(models::OrtPool& pool) : pool_(pool) {}

    // The mesh of the last of `passes` passes (at least one).
    Landmarks Run(const imaging::SourceImage& image, const Face& face, int32_t passes) const;
    Landmarks Pass(const imaging::SourceImage& image, const MeshCrop& crop) const;

    // The parts of Run and Pass, each a pure function.
    // The first crop: 1.5 times the larger box side around the box centre, along the eye line.
    static MeshCrop FirstCrop(const Face& face);
    // The next crop: levelled on the iris centres, around the de-rotated bounds of points 0..467.
    static MeshCrop NextCrop(const Landmarks& previous);
    // Crop pixels to image pixels.
    static imaging::Affine CropTransform(const MeshCrop& crop);
    // [1, 256, 256, 3]: the crop's R, G, B interleaved, rows top to bottom.
    static std::vector<float> BuildTensor(const imaging::Rgb& crop);
    // The last output of exactly 1,434 values is the mesh; "Identity_1" with one
    // value the presence logit (confidence 0.5 without it).
    static Landmarks Decode(const std::vector<models::TensorOutput>& outputs, const MeshCrop& crop);

private:
    models::OrtPool& pool_;
};

}  // namespace velmaro::analyze
