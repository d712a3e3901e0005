/*
 * Turns an image into network input, runs one of three matting models through the session pool and
 * brings the result back as a plane. The portrait and precise paths resize the image, normalise it
 * channel by channel, run the model and resize its map to the image's size. The hair path takes a
 * tensor its caller has built and returns the raw values. The three share the pool reference; the
 * precise path also keeps a lock-guarded decision about how its model's output is to be read.
 */
#include "core/matte/MatteNetworks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "base/Errors.h"
#include "core/models/ModelRun.h"

namespace velmaro::matte {
namespace {

using imaging::Img;
using imaging::Plane;

// Runs the model's first input on the tensor and hands back its first output,
// which must hold at least `expected` values.
std::vector<float> RunFirst(models::OrtPool& pool, const std::string& id, const std::vector<int64_t>& shape,
                            std::vector<float>& tensor, size_t expected) {
    return pool.Run(id, [&](Ort::Session& session) {
        std::vector<models::TensorOutput> outputs = models::ModelRun::All(session, std::nullopt, shape, tensor);
        if (outputs.empty()) throw InvalidDataError("modelin çıktısı yok: " + id);
        // A longer output is accepted here; the callers cut it to one plane with resize, so a
        // short one must fail first.
        if (outputs.front().Values.size() < expected) throw InvalidDataError("model çıktısı kısa: " + id);
        return std::move(outputs.front().Values);
    });
}

// Rounds down, not to the nearest: 341 gives 320, and anything below 64 gives 32.
int32_t MultipleOf32(int32_t v) {
    return std::max(32, v / 32 * 32);
}

}  // namespace

std::pair<int32_t, int32_t> MatteNetworks::PortraitSize(int32_t w, int32_t h) {
    if (w <= 0 || h <= 0) throw ArgumentError("görüntü boş");
    int32_t pw = 512;
    int32_t ph = 512;
    if (h < w) {
        // For 1500 x 1000 this is 341, which becomes 320, so the input is 512 x 320 and the aspect
        // ratio holds only roughly. The 64-bit product keeps large sides from overflowing.
        ph = static_cast<int32_t>(static_cast<int64_t>(h) * 512 / w);
    } else {
        pw = static_cast<int32_t>(static_cast<int64_t>(w) * 512 / h);
    }
    return {MultipleOf32(pw), MultipleOf32(ph)};
}

Plane MatteNetworks::Modnet(const imaging::Rgb& image) const {
    const int32_t w = image.Width;
    const int32_t h = image.Height;
    const auto [pw, ph] = PortraitSize(w, h);
    const size_t plane = static_cast<size_t>(pw) * static_cast<size_t>(ph);
    std::vector<float> tensor(3 * plane);
    size_t at = 0;
    for (const Plane* channel : {&image.R, &image.G, &image.B}) {
        // The tensor is planar, the whole R plane before G and B, and 0..1 is mapped to -1..1.
        for (const float v : Img::Downsample(*channel, w, h, pw, ph))
            tensor[at++] = (v - 0.5f) * 2.0f;
    }
    std::vector<float> out = RunFirst(pool_, Portrait, {1, 3, ph, pw}, tensor, plane);
    out.resize(plane);
    Plane alpha = Img::ResizeMap(out, pw, ph, w, h);
    for (float& v : alpha)
        v = std::clamp(v, 0.0f, 1.0f);
    return alpha;
}

Plane MatteNetworks::BiRefNet(const imaging::Rgb& image) const {
    // The usual ImageNet channel means and deviations, in R, G, B order to match the loop below.
    constexpr std::array<float, 3> Mean = {0.485f, 0.456f, 0.406f};
    constexpr std::array<float, 3> Std = {0.229f, 0.224f, 0.225f};
    const int32_t w = image.Width;
    const int32_t h = image.Height;
    constexpr size_t Plane1024 = static_cast<size_t>(PreciseSide) * PreciseSide;
    std::vector<float> tensor(3 * Plane1024);
    size_t at = 0;
    size_t c = 0;
    for (const Plane* channel : {&image.R, &image.G, &image.B}) {
        for (const float v : Img::Downsample(*channel, w, h, PreciseSide, PreciseSide)) {
            tensor[at++] = (v - Mean[c]) / Std[c];
        }
        ++c;
    }
    std::vector<float> out = RunFirst(pool_, Precise, {1, 3, PreciseSide, PreciseSide}, tensor, Plane1024);
    out.resize(Plane1024);
    bool logits = false;
    {
        // Decided on the first output and kept: a later logit map that happens to lie
        // within 0..1 must not be read as probabilities.
        std::lock_guard<std::mutex> lock(logitsLock_);
        if (!preciseGivesLogits_) {
            // The negated test makes a NaN count as outside 0..1 too.
            preciseGivesLogits_ =
                std::any_of(out.begin(), out.end(), [](float v) { return !(v >= 0.0f && v <= 1.0f); });
        }
        logits = *preciseGivesLogits_;
    }
    if (logits) {
        // The sigmoid maps 0 to 0.5 and 2 to about 0.88; it works on the local copy of the
        // decision, so the lock is not held here.
        for (float& v : out)
            v = 1.0f / (1.0f + std::exp(-v));
    }
    return Img::ResizeMap(out, PreciseSide, PreciseSide, w, h);
}

std::vector<float> MatteNetworks::VitMatte(std::vector<float>& tensor, int32_t pw, int32_t ph) const {
    const size_t plane = static_cast<size_t>(pw) * static_cast<size_t>(ph);
    // Four planes of ph x pw values are required, matching the shape passed to the model.
    if (tensor.size() != 4 * plane) throw ArgumentError("tensör boyutu uymuyor");
    std::vector<float> out = RunFirst(pool_, Hair, {1, 4, ph, pw}, tensor, plane);
    out.resize(plane);
    return out;
}

}  // namespace velmaro::matte
