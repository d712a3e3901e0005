/*
 * Holds a decoded photo in one of two sample depths and derives smaller, rotated or interpolated
 * versions of it. Each public method picks the buffer that is present, wraps it in a View and
 * calls one template shared by both depths. Reductions sum whole source rows by column before they
 * sum blocks, and run in parallel over output rows. BoxReduceWindow keeps only part of a
 * reduction, and the resulting SourceWindow samples it through a View whose offset turns
 * whole-image coordinates into positions in the part held.
 */
#include "core/imaging/SourceImage.h"

#include <algorithm>
#include <cmath>

#include "base/Errors.h"
#include "core/imaging/LargeBuffer.h"
#include "core/imaging/Par.h"
#include "core/imaging/QuarterTurn.h"

namespace velmaro::imaging {

namespace {

// These bring both depths to the same 0..1 range, so results do not depend on which buffer an
// image holds beyond its precision.
constexpr float Scale8 = 1.0f / 255.0f;
constexpr float Scale16 = 1.0f / 65535.0f;

void CheckSize(int32_t width, int32_t height, size_t length, size_t channels) {
    if (width < 0 || height < 0) {
        throw ArgumentError("buffer too small");
    }
    // The product is taken in 64 bits: even two int32 maxima times 4 channels fit, so it cannot
    // wrap and let a short buffer pass.
    const uint64_t needed = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * channels;
    if (length < needed) {
        throw ArgumentError("buffer too small");
    }
}

// Reads pixels of either depth through one interface, so that each operation is
// written once for both. The rows held may be a window of a larger image whose
// first pixel is the larger image's (left, top); At takes the larger image's
// coordinates.
template <typename Sample>
struct View {
    // Not owned: the image whose buffer this points into must outlive the view.
    const Sample* data;
    int32_t width;  // of the rows held
    int32_t channels;
    int32_t left = 0;
    int32_t top = 0;
    const Sample* At(int32_t x, int32_t y) const {
        // With left 100, top 50, width 40 and 4 channels, At(103, 52) is sample (2 * 40 + 3) * 4 =
        // 332. Nothing is checked here, so the caller must stay inside the rows held.
        return data + (static_cast<size_t>(y - top) * width + static_cast<size_t>(x - left)) * channels;
    }
};

// Sets sums to rows y0..y1 (exclusive) of src, from column left on, added sample
// by sample: a straight pass the compiler vectorises. Summing a block's columns
// afterwards gives the same integer sums as adding its pixels one by one, in a
// fraction of the time.
template <typename Sample, typename Sum>
void ColumnSums(const View<Sample>& src, int32_t left, int32_t y0, int32_t y1, std::vector<Sum>& sums) {
    // Callers reuse one buffer for many output rows, so the previous row's sums must be cleared
    // first. The buffer's length also sets how many samples are read from each source row.
    std::fill(sums.begin(), sums.end(), Sum{0});
    Sum* out = sums.data();
    const size_t span = sums.size();
    for (int32_t y = y0; y < y1; ++y) {
        const Sample* row = src.At(left, y);
        for (size_t k = 0; k < span; ++k) {
            out[k] += row[k];
        }
    }
}

// Each output row sums its source rows' columns first (ColumnSums): the means
// are exactly those of adding each block's pixels one by one.
template <typename Sample, typename Sum>
Rgb DownscaleView(const View<Sample>& src, int32_t width, int32_t height, int32_t maxSide, float unit) {
    // The cap at 1 prevents enlarging. A 10-pixel-wide image with maxSide 4 gets dw = 4 and sx =
    // 2.5, so its blocks are columns 0..2, 2..5, 5..7 and 7..10, ends exclusive: uneven, but
    // without gap or overlap.
    const double s = std::min(1.0, static_cast<double>(maxSide) / std::max(width, height));
    // A thin side can round to 0, as 1000 x 1 at maxSide 100 does with 0.1, so each side keeps at
    // least one pixel.
    const int32_t dw = std::max(1, static_cast<int32_t>(std::nearbyint(s * width)));
    const int32_t dh = std::max(1, static_cast<int32_t>(std::nearbyint(s * height)));
    const double sx = static_cast<double>(width) / dw;
    const double sy = static_cast<double>(height) / dh;
    const int32_t channels = src.channels;
    const size_t span = static_cast<size_t>(width) * channels;  // samples of one source row
    Rgb out(dw, dh);
    Par::Rows(dh, [&](int32_t from, int32_t to) {
        // One sum buffer per band: it is reused for the band's rows and never shared between
        // workers.
        std::vector<Sum> columns(span);
        for (int32_t y = from; y < to; ++y) {
            const int32_t y0 = static_cast<int32_t>(y * sy);
            // In floating point (y + 1) * sy can land just below a whole number; the lower limit
            // of one row keeps the block from being empty and count from being zero.
            const int32_t y1 = std::max(y0 + 1, std::min(static_cast<int32_t>((y + 1) * sy), height));
            ColumnSums(src, 0, y0, y1, columns);
            for (int32_t x = 0; x < dw; ++x) {
                const int32_t x0 = static_cast<int32_t>(x * sx);
                const int32_t x1 = std::max(x0 + 1, std::min(static_cast<int32_t>((x + 1) * sx), width));
                uint64_t r = 0, g = 0, b = 0;
                for (int32_t xx = x0; xx < x1; ++xx) {
                    const Sum* p = columns.data() + static_cast<size_t>(xx) * channels;
                    r += p[0];
                    g += p[1];
                    b += p[2];
                }
                const double count = static_cast<double>(y1 - y0) * (x1 - x0);
                const size_t i = static_cast<size_t>(y) * dw + x;
                // The mean is formed in double, rounded to float and only then scaled; another
                // order could change the last bits of the result.
                out.R[i] = static_cast<float>(static_cast<double>(r) / count) * unit;
                out.G[i] = static_cast<float>(static_cast<double>(g) / count) * unit;
                out.B[i] = static_cast<float>(static_cast<double>(b) / count) * unit;
            }
        }
    });
    return out;
}

// Blends the four pixels around (x, y), weighted by closeness. Width and height are those of the
// whole image even when src holds only a window, so clamping happens at the whole's edges and the
// caller must make sure that the four pixels lie inside the window.
template <typename Sample>
std::array<float, 3> SampleView(const View<Sample>& src, int32_t width, int32_t height, float x, float y, float unit) {
    if (width <= 0 || height <= 0) {
        throw ArgumentError("cannot sample an empty image");
    }
    // std::clamp passes NaN through, and converting NaN to an integer is undefined, so it is
    // replaced before either step.
    if (std::isnan(x)) {
        x = 0.0f;
    }
    if (std::isnan(y)) {
        y = 0.0f;
    }
    // The half-pixel shift makes pixel centres whole numbers: x = 2.75 gives u = 2.25, which is
    // 0.75 of column 2 and 0.25 of column 3.
    const float u = std::clamp(x - 0.5f, 0.0f, static_cast<float>(width - 1));
    const float v = std::clamp(y - 0.5f, 0.0f, static_cast<float>(height - 1));
    const int32_t x0 = static_cast<int32_t>(u);
    const int32_t y0 = static_cast<int32_t>(v);
    // In the last column x0 + 1 would lie outside the image; the limit repeats the edge pixel,
    // whose weight fx is 0 there anyway.
    const int32_t x1 = std::min(width - 1, x0 + 1);
    const int32_t y1 = std::min(height - 1, y0 + 1);
    const float fx = u - static_cast<float>(x0);
    const float fy = v - static_cast<float>(y0);
    const float w00 = (1 - fx) * (1 - fy);
    const float w10 = fx * (1 - fy);
    const float w01 = (1 - fx) * fy;
    const float w11 = fx * fy;
    const Sample* p00 = src.At(x0, y0);
    const Sample* p10 = src.At(x1, y0);
    const Sample* p01 = src.At(x0, y1);
    const Sample* p11 = src.At(x1, y1);
    std::array<float, 3> result{};
    for (int c = 0; c < 3; ++c) {
        const float sum = static_cast<float>(p00[c]) * w00 + static_cast<float>(p10[c]) * w10 +
                          static_cast<float>(p01[c]) * w01 + static_cast<float>(p11[c]) * w11;
        result[c] = sum * unit;
    }
    return result;
}

// SampleView at every position of a row, into the planes' row.
template <typename Sample>
void SampleRowView(const View<Sample>& src, int32_t width, int32_t height, const SampleRow& row, float unit) {
    // X alone sets the length, so Y and the three outputs must hold at least as many elements.
    for (size_t k = 0; k < row.X.size(); ++k) {
        const std::array<float, 3> rgb = SampleView(src, width, height, row.X[k], row.Y[k], unit);
        row.R[k] = rgb[0];
        row.G[k] = rgb[1];
        row.B[k] = rgb[2];
    }
}

template <typename Sample>
std::vector<Sample> RotateView(const View<Sample>& src, int32_t width, int32_t height, int32_t q) {
    // An odd number of quarter turns swaps the sides; a half turn keeps them.
    const int32_t outWidth = q == 2 ? width : height;
    const int32_t outHeight = q == 2 ? height : width;
    const int32_t channels = src.channels;
    auto out = LargeBuffer<Sample>(static_cast<size_t>(outWidth) * outHeight * channels);
    Par::Rows(outHeight, [&](int32_t from, int32_t to) {
        for (int32_t j = from; j < to; ++j) {
            for (int32_t i = 0; i < outWidth; ++i) {
                // Works backwards from each output pixel, so each is written exactly once. For one
                // clockwise turn of a 3 x 2 image, output (0, 0) reads source (0, 1), the
                // bottom-left pixel.
                const auto [sx, sy] = QuarterTurnSource(q, i, j, width, height);
                std::copy_n(src.At(sx, sy), channels, out.data() + (static_cast<size_t>(j) * outWidth + i) * channels);
            }
        }
    });
    return out;
}

// The pixels of the n-fold reduction inside `reduced` (in its pixels), each the
// integer mean of its n x n block. Each output row sums its n source rows'
// columns first (ColumnSums), then each block's n columns.
template <typename Sample, typename Sum>
std::vector<Sample> BoxReduceView(const View<Sample>& src, const RectI& reduced, int32_t n) {
    const int32_t channels = src.channels;
    const int32_t outWidth = reduced.Width();
    auto out = LargeBuffer<Sample>(static_cast<size_t>(outWidth) * reduced.Height() * channels);
    // An empty window has no pixels to average; the empty buffer still makes a valid image of zero
    // width.
    if (outWidth <= 0) return out;
    const Sum area = static_cast<Sum>(n) * n;
    const size_t span = static_cast<size_t>(outWidth) * n * channels;  // samples of one source row
    Par::Rows(reduced.Height(), [&](int32_t from, int32_t to) {
        std::vector<Sum> columns(span);
        for (int32_t j = from; j < to; ++j) {
            // Reduced coordinates become source rows by multiplying by n: Top 10, j 2 and n 4
            // start at source row 48 and end before 52.
            const int32_t top = (reduced.Top + j) * n;
            ColumnSums(src, reduced.Left * n, top, top + n, columns);
            Sample* o = out.data() + static_cast<size_t>(j) * outWidth * channels;
            for (int32_t i = 0; i < outWidth; ++i, o += channels) {
                const Sum* block = columns.data() + static_cast<size_t>(i) * n * channels;
                Sum sums[3] = {0, 0, 0};
                for (int32_t x = 0; x < n; ++x, block += channels) {
                    sums[0] += block[0];
                    sums[1] += block[1];
                    sums[2] += block[2];
                }
                for (int c = 0; c < 3; ++c) {
                    // Integer division drops the remainder: samples 10, 11, 11 and 11 sum to 43
                    // and give 10.
                    o[c] = static_cast<Sample>(sums[c] / area);
                }
                // Alpha is not averaged: the reduced 8-bit image is opaque whatever the source
                // held.
                if (channels == 4) {
                    o[3] = 255;
                }
            }
        }
    });
    return out;
}

// Chooses the depth and the width of the sums with it. Bytes are summed in 32 bits, while 16-bit
// samples need 64, since a full-white block would overflow 32 bits from n = 257 on.
SourceImage BoxReduceArea(const SourceImage& image, int32_t n, const RectI& reduced) {
    if (const auto* rgba = image.Rgba8()) {
        return SourceImage(reduced.Width(), reduced.Height(),
                           BoxReduceView<uint8_t, uint32_t>(View<uint8_t>{rgba->data(), image.Width(), 4}, reduced, n));
    }
    return SourceImage(
        reduced.Width(), reduced.Height(),
        BoxReduceView<uint16_t, uint64_t>(View<uint16_t>{image.Rgb16()->data(), image.Width(), 3}, reduced, n));
}

}  // namespace

SourceImage::SourceImage(int32_t width, int32_t height, std::vector<uint8_t> rgba8) : width_(width), height_(height) {
    // The check must come before the move, which would leave the vector without the size to test.
    CheckSize(width, height, rgba8.size(), 4);
    rgba8_ = std::make_shared<const std::vector<uint8_t>>(std::move(rgba8));
}

SourceImage::SourceImage(int32_t width, int32_t height, std::vector<uint16_t> rgb16) : width_(width), height_(height) {
    CheckSize(width, height, rgb16.size(), 3);
    rgb16_ = std::make_shared<const std::vector<uint16_t>>(std::move(rgb16));
}

SourceImage SourceImage::FromBitmap(const Bitmap& bitmap) {
    // The constructor takes its vector by value, so this overload copies the pixels; the rvalue
    // one below hands them over.
    return SourceImage(bitmap.Width, bitmap.Height, bitmap.Pixels);
}

SourceImage SourceImage::FromBitmap(Bitmap&& bitmap) {
    return SourceImage(bitmap.Width, bitmap.Height, std::move(bitmap.Pixels));
}

bool SourceImage::SharesPixelsWith(const SourceImage& other) const {
    // Compares buffer addresses, not contents. Images of different depths never match, because the
    // other's pointer of this depth is null.
    return rgba8_ ? rgba8_ == other.rgba8_ : rgb16_ == other.rgb16_;
}

Rgb SourceImage::Downscale(int32_t maxSide) const {
    // Refused here because the scale computation divides by the longer side.
    if (width_ <= 0 || height_ <= 0) {
        throw ArgumentError("cannot reduce an empty image");
    }
    if (rgba8_) {
        return DownscaleView<uint8_t, uint32_t>(View<uint8_t>{rgba8_->data(), width_, 4}, width_, height_, maxSide,
                                                Scale8);
    }
    return DownscaleView<uint16_t, uint64_t>(View<uint16_t>{rgb16_->data(), width_, 3}, width_, height_, maxSide,
                                             Scale16);
}

std::array<float, 3> SourceImage::Sample(float x, float y) const {
    if (rgba8_) {
        return SampleView(View<uint8_t>{rgba8_->data(), width_, 4}, width_, height_, x, y, Scale8);
    }
    return SampleView(View<uint16_t>{rgb16_->data(), width_, 3}, width_, height_, x, y, Scale16);
}

void SourceImage::Sample(const SampleRow& row) const {
    if (rgba8_) {
        SampleRowView(View<uint8_t>{rgba8_->data(), width_, 4}, width_, height_, row, Scale8);
        return;
    }
    SampleRowView(View<uint16_t>{rgb16_->data(), width_, 3}, width_, height_, row, Scale16);
}

SourceImage SourceImage::RotateQuarter(int32_t k) const {
    const int32_t q = QuarterTurns(k);
    if (q == 0) {
        // The copy shares the pixel buffer, so a full turn costs no pixel work.
        return *this;
    }
    const int32_t outWidth = q == 2 ? width_ : height_;
    const int32_t outHeight = q == 2 ? height_ : width_;
    if (rgba8_) {
        return SourceImage(outWidth, outHeight,
                           RotateView(View<uint8_t>{rgba8_->data(), width_, 4}, width_, height_, q));
    }
    return SourceImage(outWidth, outHeight, RotateView(View<uint16_t>{rgb16_->data(), width_, 3}, width_, height_, q));
}

SourceImage SourceImage::BoxReduce(int32_t n) const {
    if (n < 1) {
        throw ArgumentError("reduction factor below 1");
    }
    // Pixels beyond the last complete block are dropped: width 10 with n = 3 gives 3 columns made
    // from the first 9.
    return BoxReduceArea(*this, n, {0, 0, width_ / n, height_ / n});
}

SourceWindow SourceImage::BoxReduceWindow(int32_t n, const RectI& area) const {
    if (n < 1) {
        throw ArgumentError("reduction factor below 1");
    }
    const RectI whole{0, 0, width_ / n, height_ / n};
    // Clipping keeps all block reads inside the source and yields an empty area, not a negative
    // one, when nothing overlaps.
    const RectI clipped = area.Intersect(whole);
    // The window records the whole reduction's size beside its own area, because sampling clamps
    // against the former and addresses pixels by the latter.
    return SourceWindow(whole.Width(), whole.Height(), clipped, BoxReduceArea(*this, n, clipped));
}

std::array<float, 3> SourceWindow::Sample(float x, float y) const {
    if (const auto* rgba = pixels_.Rgba8()) {
        // The view takes the window's row length and origin, the clamp the whole's size. With Left
        // 100, x = 120.5 blends from column 120, which is column 20 of the rows held.
        return SampleView(View<uint8_t>{rgba->data(), area_.Width(), 4, area_.Left, area_.Top}, width_, height_, x, y,
                          Scale8);
    }
    return SampleView(View<uint16_t>{pixels_.Rgb16()->data(), area_.Width(), 3, area_.Left, area_.Top}, width_, height_,
                      x, y, Scale16);
}

void SourceWindow::Sample(const SampleRow& row) const {
    // The depth is chosen once per row, not once per sample.
    if (const auto* rgba = pixels_.Rgba8()) {
        SampleRowView(View<uint8_t>{rgba->data(), area_.Width(), 4, area_.Left, area_.Top}, width_, height_, row,
                      Scale8);
        return;
    }
    SampleRowView(View<uint16_t>{pixels_.Rgb16()->data(), area_.Width(), 3, area_.Left, area_.Top}, width_, height_,
                  row, Scale16);
}

}  // namespace velmaro::imaging
