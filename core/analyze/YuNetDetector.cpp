/*
 * Turns one image into face boxes with five points apiece. Detect drives the steps in a fixed
 * order: BuildTensor prepares the input, the pool runs the model, Decode reads the output grids
 * and Suppress thins the candidates. BuildTensor multiplies by the scale from LetterboxScale and
 * Decode divides by it, so a change to how the image is placed in the input must be made on both
 * sides.
 */
#include "core/analyze/YuNetDetector.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "base/Errors.h"
#include "base/Rounding.h"

namespace velmaro::analyze {
namespace {

constexpr int32_t Side = YuNetDetector::InputSide;
constexpr std::array<int32_t, 3> Strides = {8, 16, 32};

// The length check keeps the unchecked indexing in Decode in bounds: stride 8 has 80 * 80 = 6400
// cells, so its boxes need 25600 values. Longer outputs are accepted.
const std::vector<float>& Output(const std::vector<models::TensorOutput>& outputs, const std::string& name,
                                 size_t cells, size_t perCell) {
    const std::vector<float>& values = models::ModelRun::Named(outputs, name).Values;
    if (values.size() < cells * perCell) throw InvalidDataError("model çıktısı kısa: " + name);
    return values;
}

}  // namespace

float YuNetDetector::LetterboxScale(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) throw ArgumentError("görüntü boş");
    // The smaller ratio makes both sides fit: 1280 x 960 gives min(0.5, 0.667) = 0.5. Images
    // smaller than the input are enlarged.
    return std::min(static_cast<float>(Side) / static_cast<float>(width),
                    static_cast<float>(Side) / static_cast<float>(height));
}

std::pair<float, float> YuNetDetector::Levels(const imaging::Plane& red, const imaging::Plane& green,
                                              const imaging::Plane& blue) {
    std::array<int64_t, 256> histogram{};
    for (size_t i = 0; i < red.size(); ++i) {
        // The mean of three 0..1 channels times 255 equals their sum times 85.
        const float v = (red[i] + green[i] + blue[i]) * 85.0f;
        histogram[static_cast<size_t>(std::clamp(TruncateToInt32(v), 0, 255))]++;
    }
    // Half a percent of the pixels is passed over at either end, so a few stray ones don't set the
    // points; 640 x 480 gives a tail of 1536.
    const double tail = static_cast<double>(red.size()) * 0.005;
    int32_t low = 0;
    for (int64_t sum = 0; low < 255; ++low) {
        sum += histogram[static_cast<size_t>(low)];
        if (static_cast<double>(sum) >= tail) break;
    }
    int32_t high = 255;
    for (int64_t sum = 0; high > 0; --high) {
        sum += histogram[static_cast<size_t>(high)];
        if (static_cast<double>(sum) >= tail) break;
    }
    // A span under 32 levels is not stretched, as that would mostly amplify noise, nor is one that
    // nearly fills the range. Points 40 and 200 are returned as about 0.157 and 0.784.
    if (high - low < 32 || (low < 20 && high > 225)) return {0.0f, 1.0f};
    return {static_cast<float>(low) / 255.0f, static_cast<float>(high) / 255.0f};
}

std::vector<float> YuNetDetector::BuildTensor(const imaging::Rgb& image) {
    const float g = LetterboxScale(image.Width, image.Height);
    // Truncation can reach zero for a very thin image: 2000 x 1 scales to a height of 0.32, which
    // is raised to 1.
    const int32_t w = std::max(1, TruncateToInt32(static_cast<float>(image.Width) * g));
    const int32_t h = std::max(1, TruncateToInt32(static_cast<float>(image.Height) * g));
    using imaging::Img;
    const imaging::Plane r = Img::ResizeMap(image.R, image.Width, image.Height, w, h);
    const imaging::Plane gr = Img::ResizeMap(image.G, image.Width, image.Height, w, h);
    const imaging::Plane b = Img::ResizeMap(image.B, image.Width, image.Height, w, h);
    const auto [low, high] = Levels(r, gr, b);
    const float range = std::max(0.001f, high - low);

    std::vector<float> tensor(static_cast<size_t>(3) * Side * Side, 0.0f);
    const size_t plane = static_cast<size_t>(Side) * Side;
    const imaging::Plane* bgr[3] = {&b, &gr, &r};
    for (size_t c = 0; c < 3; ++c) {
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                // Rows step by w in the source but by Side in the tensor, so the right and bottom
                // remainder stays zero. With points 40 and 200, level 120 becomes 80 * 255 / 160 =
                // 127.5.
                const float v = (*bgr[c])[static_cast<size_t>(y) * w + x];
                tensor[c * plane + static_cast<size_t>(y) * Side + x] =
                    std::clamp((v - low) * 255.0f / range, 0.0f, 255.0f);
            }
        }
    }
    return tensor;
}

std::vector<Face> YuNetDetector::Decode(const std::vector<models::TensorOutput>& outputs, float scale,
                                        float scoreThreshold) {
    std::vector<Face> candidates;
    for (const int32_t stride : Strides) {
        const int32_t n = Side / stride;
        const size_t cells = static_cast<size_t>(n) * n;
        const std::string suffix = std::to_string(stride);
        const auto& cls = Output(outputs, "cls_" + suffix, cells, 1);
        const auto& obj = Output(outputs, "obj_" + suffix, cells, 1);
        const auto& bbox = Output(outputs, "bbox_" + suffix, cells, 4);
        const auto& kps = Output(outputs, "kps_" + suffix, cells, 10);
        const float s = static_cast<float>(stride);
        for (int32_t r = 0; r < n; ++r) {
            for (int32_t c = 0; c < n; ++c) {
                const size_t k = static_cast<size_t>(r) * n + c;
                // Geometric mean of the two outputs: 0.9 and 0.4 give 0.6.
                const float score = std::sqrt(std::clamp(cls[k], 0.0f, 1.0f) * std::clamp(obj[k], 0.0f, 1.0f));
                // Written as "not at least" so that a NaN score never passes.
                if (!(score >= scoreThreshold)) continue;
                // Centres are offsets in cell units and sizes are logarithms. At stride 16, column
                // 10 with offset 0.5 is x = 168 and a size of 0 is 16 wide; at scale 0.5 the left
                // edge becomes (168 - 8) / 0.5 = 320. Boxes are not clipped to the image.
                const float cx = (static_cast<float>(c) + bbox[4 * k]) * s;
                const float cy = (static_cast<float>(r) + bbox[4 * k + 1]) * s;
                const float bw = std::exp(bbox[4 * k + 2]) * s;
                const float bh = std::exp(bbox[4 * k + 3]) * s;
                Face face{(cx - bw * 0.5f) / scale, (cy - bh * 0.5f) / scale, bw / scale, bh / scale, score, {}};
                for (size_t i = 0; i < 5; ++i) {
                    face.Kps[2 * i] = (static_cast<float>(c) + kps[10 * k + 2 * i]) * s / scale;
                    face.Kps[2 * i + 1] = (static_cast<float>(r) + kps[10 * k + 2 * i + 1]) * s / scale;
                }
                candidates.push_back(face);
            }
        }
    }
    return candidates;
}

std::vector<Face> YuNetDetector::Suppress(std::vector<Face> candidates, float overlapThreshold) {
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Face& a, const Face& b) { return a.Score > b.Score; });
    std::vector<Face> kept;
    for (const Face& candidate : candidates) {
        // Negated so that a NaN overlap counts as overlapping. Only kept faces are compared, so a
        // box already dropped cannot remove another.
        const bool overlaps = std::any_of(kept.begin(), kept.end(),
                                          [&](const Face& face) { return !(IoU(candidate, face) < overlapThreshold); });
        if (!overlaps) kept.push_back(candidate);
    }
    return kept;
}

float YuNetDetector::IoU(const Face& a, const Face& b) {
    // Without the clamp, boxes apart on both axes would multiply two negative lengths into a
    // positive area. Two 10 x 10 boxes shifted by 5 along one axis give 50 / 150 = 0.333.
    const float w = std::max(0.0f, std::min(a.X + a.W, b.X + b.W) - std::max(a.X, b.X));
    const float h = std::max(0.0f, std::min(a.Y + a.H, b.Y + b.H) - std::max(a.Y, b.Y));
    const float intersection = w * h;
    return intersection / (a.W * a.H + b.W * b.H - intersection + 0.000001f);
}

std::vector<Face> YuNetDetector::Detect(const imaging::Rgb& image, float scoreThreshold, float overlapThreshold) const {
    const float scale = LetterboxScale(image.Width, image.Height);
    std::vector<float> tensor = BuildTensor(image);
    const auto outputs = pool_.Run(modelId_, [&](Ort::Session& session) {
        return models::ModelRun::All(session, std::string("input"), {1, 3, Side, Side}, tensor);
    });
    return Suppress(Decode(outputs, scale, scoreThreshold), overlapThreshold);
}

}  // namespace velmaro::analyze
