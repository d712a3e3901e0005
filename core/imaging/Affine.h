#pragma once

#include <array>
#include <utility>

namespace velmaro::imaging {

// A 2 x 3 affine transform: (x, y) -> (A x + B y + C, D x + E y + F), in pixel
// coordinates with y down. Operations return new values.
struct Affine {
    double A = 1;
    double B = 0;
    double C = 0;
    double D = 0;
    double E = 1;
    double F = 0;

    bool operator==(const Affine&) const = default;

    // With y down, a positive angle turns clockwise on screen.
    static Affine RotateScale(double degrees, double s);
    static Affine Translate(double dx, double dy);

    // This transform first, then u.
    Affine Then(const Affine& u) const;
    std::pair<double, double> Apply(double x, double y) const;
    // Fails with "singular affine" when |A E - B D| < 1e-12.
    Affine Inverse() const;
    // The linear scale factor sqrt(|A E - B D|).
    double Scale() const;
    std::array<double, 6> ToArray() const { return {A, B, C, D, E, F}; }
};

}  // namespace velmaro::imaging
