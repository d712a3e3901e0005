#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "core/imaging/Img.h"
#include "core/imaging/Rgb.h"
#include "core/models/OrtPool.h"

namespace velmaro::matte {

// The three matting networks as thin adapters over the session pool: each builds
// its input tensor, runs the model's first input and reads its first output.
class MatteNetworks {
public:
    static constexpr const char* Portrait = "modnet-int8";
    static constexpr const char* Precise = "birefnet-lite-dc";
    static constexpr const char* Hair = "vitmatte-s";
    static constexpr int32_t PreciseSide = 1024;

    explicit MatteNetworks(models::OrtPool& pool) : pool_(pool) {}

    // The portrait network's input size for a w x h image: longer side 512, each
    // side a multiple of 32 and at least 32.
    static std::pair<int32_t, int32_t> PortraitSize(int32_t w, int32_t h);

    // Portrait alpha of the image, resized to the image's size and clamped to 0..1.
    imaging::Plane Modnet(const imaging::Rgb& image) const;

    // Precise alpha at the image's size. Whether the network gives logits is
    // decided once, from the range of its first output, and then kept for every
    // later image.
    imaging::Plane BiRefNet(const imaging::Rgb& image) const;

    // The hair network's raw output, a ph x pw plane, for a [1, 4, ph, pw] tensor.
    std::vector<float> VitMatte(std::vector<float>& tensor, int32_t pw, int32_t ph) const;

    models::OrtPool& Pool() const { return pool_; }

private:
    models::OrtPool& pool_;
    mutable std::mutex logitsLock_;
    mutable std::optional<bool> preciseGivesLogits_;
};

}  // namespace velmaro::matte
