#pragma once

// Synthetic portraits for the processor with the stand-in networks: the stand-in
// detector and landmarker find the coloured face markers, and the stand-in
// portrait matte keeps reddish pixels (hair, skin, body) and drops the greenish
// backdrop. The portrait is drawn twice: once to learn where the analysis puts
// crown and chin, then with the hair starting just below that crown and the body
// starting at the chin, so that both edges can be found again in a composed photo.

#include <cmath>
#include <cstdint>

#include "core/analyze/FaceAnalyzer.h"
#include "tests/analyze/SyntheticFaces.h"

namespace velmaro::testing {

inline constexpr Colour Backdrop{110, 160, 120};  // greenish for the matte, yet no marker colour
inline constexpr Colour Hair{200, 150, 140};
inline constexpr Colour PortraitSkin{210, 170, 160};
inline constexpr Colour Body{150, 90, 150};

struct PipelinePortrait {
    float Scale = 1;
    int32_t Width = 900;
    int32_t Height = 1100;
    float Dx = 130;
    float Dy = 150;
    double HairTop = 0;  // source rows
    double Chin = 0;

    FacePoints Points() const { return ReferenceFace.Scaled(Scale, Dx, Dy); }

    Canvas Draw(double hairTop, double chin) const {
        const FacePoints f = Points();
        const float eyeDistance = f.Eye2.X - f.Eye1.X;
        Canvas canvas(Width, Height, Backdrop);
        const auto left = static_cast<int32_t>(f.Eye1.X - eyeDistance * 0.8f);
        const auto right = static_cast<int32_t>(f.Eye2.X + eyeDistance * 0.8f);
        canvas.Fill(left, static_cast<int32_t>(std::ceil(hairTop)), right, static_cast<int32_t>(chin), Hair);
        canvas.Face(f, static_cast<int32_t>(18 * Scale), PortraitSkin);
        const auto shoulders = static_cast<int32_t>(eyeDistance * 1.6f);
        canvas.Fill(left - shoulders, static_cast<int32_t>(std::ceil(chin)), right + shoulders, Height, Body);
        return canvas;
    }

    // The face alone on the backdrop.
    imaging::SourceImage Plain() const { return Draw(Height, Height).ToSource(); }

    // Finds crown and chin with the analyser, then draws the final portrait.
    imaging::SourceImage Make(models::OrtPool& pool) {
        imaging::SourceImage first = Plain();
        const analyze::FaceAnalysis a =
            analyze::FaceAnalyzer(pool).Analyze(first, imports::SourceFormat::Png, 1.0, std::nullopt, {}, false, 1);
        HairTop = std::ceil(a.Head->CrownY + 20 * Scale);
        Chin = std::ceil(a.Head->ChinY);
        return Draw(HairTop, Chin).ToSource();
    }
};

}  // namespace velmaro::testing
