/*
 * Moves a face between pixel frames, compares two faces and writes one as text.
 */
#include "core/analyze/Face.h"

#include <sstream>

#include "core/contracts/RecordEquality.h"

namespace velmaro::analyze {

Face Face::Scaled(float s, float dx, float dy) const {
    Face scaled{X * s + dx, Y * s + dy, W * s, H * s, Score, {}};
    // Kps holds x, y pairs, so even indexes take dx and odd ones dy. With s = 2, dx = 10 and dy =
    // 0, the pair (3, 4) becomes (16, 8).
    for (size_t i = 0; i < Kps.size(); ++i)
        scaled.Kps[i] = Kps[i] * s + (i % 2 == 0 ? dx : dy);
    return scaled;
}

bool Face::operator==(const Face& other) const {
    using equality::Same;
    bool same =
        Same(X, other.X) && Same(Y, other.Y) && Same(W, other.W) && Same(H, other.H) && Same(Score, other.Score);
    for (size_t i = 0; i < Kps.size(); ++i)
        same = same && Same(Kps[i], other.Kps[i]);
    return same;
}

std::string ToText(const Face& face) {
    std::ostringstream text;
    // The classic locale keeps the decimal point a dot and adds no digit grouping, whatever the
    // global locale is.
    text.imbue(std::locale::classic());
    text << "Face { X = " << face.X << ", Y = " << face.Y << ", W = " << face.W << ", H = " << face.H
         << ", Score = " << face.Score << ", Kps = [";
    for (size_t i = 0; i < face.Kps.size(); ++i)
        text << (i ? ", " : "") << face.Kps[i];
    text << "], Cx = " << face.Cx() << ", Cy = " << face.Cy() << ", Area = " << face.Area() << " }";
    return text.str();
}

}  // namespace velmaro::analyze
