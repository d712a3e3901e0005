/*
 * Builds 2 x 3 affine transforms from rotation, scale and shift, chains and inverts them, and maps
 * points through the result.
 */
#include "core/imaging/Affine.h"

#include <cmath>

#include "base/Errors.h"

namespace velmaro::imaging {

Affine Affine::RotateScale(double degrees, double s) {
    const double r = degrees * 3.141592653589793 / 180.0;
    return {std::cos(r) * s, -std::sin(r) * s, 0, std::sin(r) * s, std::cos(r) * s, 0};
}

Affine Affine::Translate(double dx, double dy) {
    return {1, 0, dx, 0, 1, dy};
}

Affine Affine::Then(const Affine& u) const {
    return {u.A * A + u.B * D, u.A * B + u.B * E, u.A * C + u.B * F + u.C,
            A * u.D + D * u.E, B * u.D + E * u.E, u.D * C + F * u.E + u.F};
}

std::pair<double, double> Affine::Apply(double x, double y) const {
    return {A * x + B * y + C, D * x + E * y + F};
}

Affine Affine::Inverse() const {
    const double det = A * E - B * D;
    // Written as a negated comparison so that a NaN determinant throws too.
    if (!(std::abs(det) >= 1e-12)) {
        throw InvalidOperationError("singular affine");
    }
    Affine inverse{E / det, -B / det, 0, -D / det, A / det, 0};
    // The new offset must cancel the old one: Translate(3, 0) has C = 3, so its inverse gets C =
    // -(1 * 3 + 0 * 0) = -3.
    inverse.C = -(inverse.A * C + inverse.B * F);
    inverse.F = -(C * inverse.D + F * inverse.E);
    return inverse;
}

double Affine::Scale() const {
    return std::sqrt(std::abs(A * E - B * D));
}

}  // namespace velmaro::imaging
