#pragma once

#include <cstdint>
#include <vector>

#include "core/matte/BandLaplacian.h"

namespace velmaro::matte {

struct CgResult {
    std::vector<float> X;
    int32_t Iterations = 0;
    double Residual = 0;  // final residual norm relative to the right-hand side's
};

// Conjugate gradients with a Jacobi preconditioner for the symmetric positive
// definite band system; products and sums spread over the row workers.
class ConjugateGradient {
public:
    struct Limits {
        int32_t MaxIterations = 200;
        double Tolerance = 1e-4;  // stop when |r| <= Tolerance * |b|
    };

    // Starts from start (one value per unknown); a start of the wrong size is an
    // argument error.
    static CgResult Solve(const BandLaplacian& system, std::vector<float> start, const Limits& limits);
};

}  // namespace velmaro::matte
