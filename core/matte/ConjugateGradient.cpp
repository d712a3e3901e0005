/*
 * Solves a BandLaplacian system iteratively, starting from the caller's guess. Solve forms the
 * first residual and search direction, then each round steps along the direction, updates the
 * residual and bends the next direction. It stops at the tolerance, at the iteration limit or when
 * the direction's curvature is not positive, and returns the values reached so far in each case.
 * Vectors are float, but the sums that steer the iteration are kept in double.
 */
#include "core/matte/ConjugateGradient.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include "base/Errors.h"
#include "core/imaging/Par.h"

namespace velmaro::matte {
namespace {

using Vector = std::vector<float>;
using Sums = std::pair<double, double>;

double Product(float a, float b) {
    return static_cast<double>(a) * static_cast<double>(b);
}

// Runs body(i) for every element on the workers and returns the sums of the
// pairs body gives back, in double, chunk by chunk.
template <typename Body>
Sums Sum(size_t count, const Body& body) {
    Sums total{0, 0};
    std::mutex mutex;
    imaging::Par::Rows(static_cast<int32_t>(count), [&](int32_t from, int32_t to) {
        double first = 0, second = 0;
        for (auto i = static_cast<size_t>(from); i < static_cast<size_t>(to); ++i) {
            const auto [a, b] = body(i);
            first += a;
            second += b;
        }
        // Taken once per chunk, so the workers add up their elements without contending. The order
        // in which chunks arrive here is not fixed.
        std::lock_guard lock(mutex);
        total.first += first;
        total.second += second;
    });
    return total;
}

}  // namespace

CgResult ConjugateGradient::Solve(const BandLaplacian& system, Vector start, const Limits& limits) {
    const size_t n = system.Unknowns();
    if (start.size() != n) throw ArgumentError("başlangıç değerleri bilinmeyen sayısına uymuyor");
    CgResult result;
    result.X = std::move(start);
    if (n == 0) return result;
    const Vector& b = system.Rhs();
    Vector inverseDiagonal = system.Diagonal();
    // The Jacobi factor is the reciprocal, so a diagonal of 4 gives 0.25. A zero or negative entry
    // gets 1, which leaves that residual unscaled.
    for (float& d : inverseDiagonal)
        d = d > 0 ? 1.0f / d : 1.0f;

    Vector r(n), z(n), p(n), q(n);
    system.Multiply(result.X, q);
    // One pass fills r, z and p and returns r·z with r·r. Each call touches only its own index, so
    // the workers need no further locking.
    const auto [rz0, rr0] = Sum(n, [&](size_t i) {
        r[i] = b[i] - q[i];
        z[i] = r[i] * inverseDiagonal[i];
        p[i] = z[i];
        return Sums(Product(r[i], z[i]), Product(r[i], r[i]));
    });
    const double bNorm = std::sqrt(Sum(n, [&](size_t i) { return Sums(Product(b[i], b[i]), 0); }).first);
    // The floor keeps the goal above zero for an all-zero right-hand side, and the final division
    // uses the same floor.
    const double goal = limits.Tolerance * std::max(bNorm, 1e-12);
    double rz = rz0;
    double rNorm = std::sqrt(rr0);
    while (result.Iterations < limits.MaxIterations && rNorm > goal) {
        system.Multiply(p, q);
        const double pq = Sum(n, [&](size_t i) { return Sums(Product(p[i], q[i]), 0); }).first;
        if (!(pq > 0)) break;  // no descent left (a singular or indefinite system)
        const auto step = static_cast<float>(rz / pq);
        // The residual follows from q, already computed, which saves a second matrix product per
        // round.
        const auto [next, rr] = Sum(n, [&](size_t i) {
            result.X[i] += step * p[i];
            r[i] -= step * q[i];
            z[i] = r[i] * inverseDiagonal[i];
            return Sums(Product(r[i], z[i]), Product(r[i], r[i]));
        });
        // Needs the old rz, so it must come before rz is overwritten.
        const auto keep = static_cast<float>(next / rz);
        rz = next;
        rNorm = std::sqrt(rr);
        imaging::Par::Rows(static_cast<int32_t>(n), [&](int32_t from, int32_t to) {
            for (auto i = static_cast<size_t>(from); i < static_cast<size_t>(to); ++i)
                p[i] = z[i] + keep * p[i];
        });
        ++result.Iterations;
    }
    result.Residual = rNorm / std::max(bNorm, 1e-12);
    return result;
}

}  // namespace velmaro::matte
