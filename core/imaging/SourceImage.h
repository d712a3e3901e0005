#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "core/imaging/Bitmap.h"
#include "core/imaging/RectI.h"
#include "core/imaging/Rgb.h"

namespace velmaro::imaging {

class SourceWindow;

// Positions to sample and where the samples go: R[k], G[k], B[k] receive what
// Sample(X[k], Y[k]) gives. A resampler hands over a whole row at once.
struct SampleRow {
    std::span<const float> X;
    std::span<const float> Y;
    float* R;
    float* G;
    float* B;
};

// A decoded source photo: 8-bit RGBA (straight alpha) from the image decoders or
// 16-bit RGB from the RAW decoder, rows packed. Exactly one buffer is present.
// Copies share the pixel buffer, which is never written after construction.
class SourceImage {
public:
    // Takes over the caller's buffer; a longer buffer is accepted, its tail never read.
    SourceImage(int32_t width, int32_t height, std::vector<uint8_t> rgba8);
    SourceImage(int32_t width, int32_t height, std::vector<uint16_t> rgb16);

    static SourceImage FromBitmap(const Bitmap& bitmap);
    static SourceImage FromBitmap(Bitmap&& bitmap);

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int32_t BitsPerChannel() const { return rgba8_ ? 8 : 16; }
    int32_t Channels() const { return rgba8_ ? 4 : 3; }
    double Megapixels() const { return static_cast<double>(width_) * height_ / 1000000.0; }

    // Null when the image holds the other depth.
    const std::vector<uint8_t>* Rgba8() const { return rgba8_.get(); }
    const std::vector<uint16_t>* Rgb16() const { return rgb16_.get(); }

    // True when both refer to the very same pixel buffer.
    bool SharesPixelsWith(const SourceImage& other) const;

    // Box-mean float copy whose longest side is at most maxSide (never enlarged).
    Rgb Downscale(int32_t maxSide) const;
    // Bilinear R, G, B in 0..1 with pixel centres at +0.5 and clamped edges.
    std::array<float, 3> Sample(float x, float y) const;
    void Sample(const SampleRow& row) const;
    // k quarter turns clockwise; a multiple of 4 gives this image itself.
    SourceImage RotateQuarter(int32_t k) const;
    // floor(Width / n) x floor(Height / n), each pixel the integer mean of an n x n block.
    SourceImage BoxReduce(int32_t n) const;
    // The pixels of BoxReduce(n) inside area (in its pixels, clipped to it) and no others.
    SourceWindow BoxReduceWindow(int32_t n, const RectI& area) const;

private:
    int32_t width_ = 0;
    int32_t height_ = 0;
    std::shared_ptr<const std::vector<uint8_t>> rgba8_;
    std::shared_ptr<const std::vector<uint16_t>> rgb16_;
};

// A rectangle of a larger image, read in the coordinates of the whole: Sample
// gives what the whole image's Sample gives wherever the pixels it blends lie
// inside Area, so a resampler that reads one region pays only for that region.
class SourceWindow {
public:
    // Of the whole image.
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    const RectI& Area() const { return area_; }

    std::array<float, 3> Sample(float x, float y) const;
    void Sample(const SampleRow& row) const;

private:
    friend class SourceImage;
    SourceWindow(int32_t width, int32_t height, const RectI& area, SourceImage pixels)
        : width_(width), height_(height), area_(area), pixels_(std::move(pixels)) {}

    int32_t width_;
    int32_t height_;
    RectI area_;
    SourceImage pixels_;  // Area's pixels only
};

}  // namespace velmaro::imaging
