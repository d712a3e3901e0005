/*
 * Derives chin, crown, eye midpoint and head height from mesh points, taking the up direction from
 * the eye line so that the measurements follow a tilted head.
 */
#include "core/analyze/HeadGeometry.h"

#include <cmath>

namespace velmaro::analyze {

HeadGeometry HeadGeometry::FromMesh(const Landmarks& m) {
    HeadGeometry head;
    head.EyeMidX = static_cast<double>(m.X[468] + m.X[473]) * 0.5;
    head.EyeMidY = static_cast<double>(m.Y[468] + m.Y[473]) * 0.5;
    const double theta = std::atan2(static_cast<double>(m.Y[473] - m.Y[468]), static_cast<double>(m.X[473] - m.X[468]));
    head.UpX = std::sin(theta);
    head.UpY = -std::cos(theta);
    head.ChinX = m.X[152];
    head.ChinY = m.Y[152];
    // Projecting onto the up vector, (0, -1) for level eyes, leaves out any sideways offset
    // between forehead and chin.
    head.HeadHeightPx =
        (static_cast<double>(m.X[10] - m.X[152]) * head.UpX + static_cast<double>(m.Y[10] - m.Y[152]) * head.UpY) *
        1.28;
    head.CrownX = head.ChinX + head.UpX * head.HeadHeightPx;
    head.CrownY = head.ChinY + head.UpY * head.HeadHeightPx;
    head.CrownMode = "skull-estimate";
    return head;
}

}  // namespace velmaro::analyze
