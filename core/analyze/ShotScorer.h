#pragma once

#include "core/analyze/FaceAnalysis.h"
#include "core/contracts/ScoreConfig.h"
#include "core/contracts/ShotScore.h"

namespace velmaro::analyze {

// Grades one analysed frame for use as a document photo: eleven weighted
// components, their weighted mean and the caps for disqualifying conditions.
class ShotScorer {
public:
    // 1 at or beyond good, 0 at or beyond bad, linear between; works in both
    // directions. An unmeasured (NaN) x counts as fully satisfied.
    static double Ramp(double x, double good, double bad);

    // Without a configuration the compiled-in one is used. A missing parameter
    // throws NotFoundError "puan parametresi yok: <key>"; no partial score is returned.
    static ShotScore Score(const FaceAnalysis& analysis, const ScoreConfig* config = nullptr);

    // Ranking order of totals: highest first, NaN after every number. A strict weak
    // order, so it is safe for std::sort even when a total is NaN.
    static bool RanksBefore(double totalA, double totalB);
};

}  // namespace velmaro::analyze
