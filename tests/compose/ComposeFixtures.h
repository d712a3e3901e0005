#pragma once

// A synthetic master whose parts have colours that can be found again in a
// composed photo: a grey head from crown to chin with a bluish band at the crown
// and a red eye line across it,
// blue shoulders below the chin, transparent around.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/contracts/Recipe.h"
#include "core/imaging/Bitmap.h"
#include "core/imaging/MasterImage.h"

namespace velmaro::testing {

struct SyntheticHead {
    int32_t Width = 1000;
    int32_t Height = 1250;
    double CrownY = 150;
    double EyeY = 310;  // 0.4 of the head below the crown
    double ChinY = 550;
    double CentreX = 500;
    double HalfWidth = 180;

    imaging::MasterImage Master() const {
        imaging::Rgb rgb(Width, Height);
        imaging::Plane alpha(static_cast<size_t>(Width) * Height, 0.0f);
        for (int32_t y = 0; y < Height; ++y) {
            for (int32_t x = 0; x < Width; ++x) {
                const size_t i = static_cast<size_t>(y) * Width + x;
                const double px = x + 0.5;
                const double py = y + 0.5;
                const bool head = py >= CrownY && py < ChinY && std::abs(px - CentreX) < HalfWidth;
                const bool shoulders = py >= ChinY && std::abs(px - CentreX) < HalfWidth * 2;
                if (head) {
                    const bool eyeLine = std::abs(py - EyeY) < 2;
                    const bool crownBand = py < CrownY + 6;
                    rgb.R[i] = eyeLine ? 1.0f : 0.2f;
                    rgb.G[i] = eyeLine ? 0.0f : 0.2f;
                    rgb.B[i] = eyeLine ? 0.0f : crownBand ? 0.6f : 0.2f;
                    alpha[i] = 1;
                } else if (shoulders) {
                    rgb.B[i] = 0.8f;
                    alpha[i] = 1;
                } else {
                    rgb.R[i] = rgb.G[i] = rgb.B[i] = 0.5f;  // hidden by alpha 0
                }
            }
        }
        return imaging::MasterImage(std::move(rgb), std::move(alpha));
    }

    GeometryInfo Geometry() const {
        GeometryInfo g;
        g.Crown = std::vector<double>{CentreX, CrownY};
        g.CrownSkull = std::vector<double>{CentreX, CrownY};
        g.Chin = std::vector<double>{CentreX, ChinY};
        g.EyeMid = std::vector<double>{CentreX, EyeY};
        g.HeadPx = ChinY - CrownY;
        g.CrownMode = "skull";
        return g;
    }
};

// Where the synthetic head's parts landed in a composed photo, in output pixels
// measured from the top edge, to a fraction of a pixel.
struct MeasuredHead {
    double Crown = 0;
    double Chin = 0;
    double Eye = 0;
    double HeadPx() const { return Chin - Crown; }
};

// backgroundLuma: the green byte of the background colour.
inline MeasuredHead MeasureHead(const imaging::Bitmap& image, double backgroundLuma = 255) {
    const int32_t cx = image.Width / 2;
    auto at = [&](int32_t y, int c) {
        return static_cast<double>(image.Pixels[(static_cast<size_t>(y) * image.Width + cx) * 4 + c]);
    };
    // Eye: the centroid of redness on the centre column.
    double redMass = 0;
    double redMoment = 0;
    for (int32_t y = 0; y < image.Height; ++y) {
        const double red = std::max(0.0, at(y, 0) - at(y, 1) - 40);
        redMass += red;
        redMoment += red * (y + 0.5);
    }
    MeasuredHead m;
    m.Eye = redMass > 0 ? redMoment / redMass : -1;
    const auto eyeRow = static_cast<int32_t>(m.Eye);
    // Crown: background above, grey head below; a sub-pixel edge from the
    // fraction of background in the rows around the first mostly-grey row.
    auto headness = [&](int32_t y) {
        return std::clamp((backgroundLuma - at(y, 1)) / (backgroundLuma - 51.0), 0.0, 1.0);
    };
    int32_t edge = 0;
    while (edge < eyeRow - 6 && headness(edge) < 0.5)
        ++edge;
    const int32_t from = std::max(0, edge - 4);
    m.Crown = from;
    for (int32_t y = from; y < std::min(edge + 4, eyeRow - 4); ++y)
        m.Crown += 1 - headness(y);
    // Chin: grey head above, blue shoulders below.
    auto blueness = [&](int32_t y) { return std::clamp((at(y, 2) - at(y, 0)) / 204.0, 0.0, 1.0); };
    edge = eyeRow + 6;
    while (edge < image.Height - 1 && blueness(edge) < 0.5)
        ++edge;
    const int32_t chinFrom = std::max(eyeRow + 4, edge - 4);
    m.Chin = chinFrom;
    for (int32_t y = chinFrom; y < std::min(edge + 4, image.Height); ++y)
        m.Chin += 1 - blueness(y);
    return m;
}

}  // namespace velmaro::testing
