#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/imaging/Img.h"
#include "core/imaging/Rgb.h"

namespace velmaro::matte {

// The matting Laplacian of 3 x 3 windows restricted to the unknown pixels of a
// trimap (value 0.5): each row holds the 5 x 5 neighbourhood of one unknown pixel,
// and what the known pixels (0 or 1) contribute is moved to the right-hand side.
// Solving Rows() alpha = Rhs() gives the alpha that best follows the photo's local
// colour lines with the sure person and backdrop held fixed. A pixel far from the
// image's colour model still gets its data term through AddPrior.
class BandLaplacian {
public:
    static constexpr int32_t Reach = 2;              // neighbours up to 2 pixels away
    static constexpr int32_t Side = 2 * Reach + 1;   // 5
    static constexpr int32_t Stencil = Side * Side;  // 25 entries per row
    static constexpr int32_t Centre = Stencil / 2;   // the diagonal's slot

    // eps regularises each window's colour covariance (about 1e-5 to 1e-7 for
    // colours in 0..1); larger values give smoother alpha.
    BandLaplacian(const imaging::Rgb& image, const imaging::Plane& trimap, float eps);

    // Adds weight * (alpha - prior)^2 per unknown pixel: weight on the diagonal,
    // weight * prior on the right-hand side. Planes at the size of the image.
    void AddPrior(const imaging::Plane& weight, const imaging::Plane& prior);

    // y = A x over the unknowns (both of size Unknowns()).
    void Multiply(const std::vector<float>& x, std::vector<float>& y) const;

    size_t Unknowns() const { return pixels_.size(); }
    // The image index of each unknown, in row order.
    const std::vector<int32_t>& Pixels() const { return pixels_; }
    const std::vector<float>& Rhs() const { return rhs_; }
    std::vector<float> Diagonal() const;
    // The entry of unknown row at neighbour offset (dx, dy), both in -2..2.
    float At(size_t row, int32_t dx, int32_t dy) const {
        return values_[row * Stencil + static_cast<size_t>((dy + Reach) * Side + dx + Reach)];
    }

private:
    std::vector<int32_t> pixels_;   // image index per unknown
    std::vector<float> values_;     // Stencil per unknown
    std::vector<int32_t> columns_;  // Stencil per unknown: the neighbour's unknown number, -1 if known
    std::vector<float> rhs_;
};

}  // namespace velmaro::matte
