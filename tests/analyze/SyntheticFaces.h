#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/imaging/Rgb.h"
#include "core/imaging/SourceImage.h"

namespace velmaro::testing {

using Colour = std::array<uint8_t, 3>;

inline constexpr Colour Red{255, 0, 0};
inline constexpr Colour Green{0, 255, 0};
inline constexpr Colour Blue{0, 0, 255};
inline constexpr Colour Yellow{255, 255, 0};
inline constexpr Colour Cyan{0, 255, 255};
// Neutral, so that no auto-levels stretch can give it a tint that a marker weight picks up.
inline constexpr Colour Skin{200, 200, 200};
inline constexpr Colour White{255, 255, 255};
inline constexpr Colour Grey{128, 128, 128};

struct Point {
    float X = 0;
    float Y = 0;
};

// The five key points of a synthetic face: eyes, nose tip, mouth corners.
struct FacePoints {
    Point Eye1, Eye2, Nose, Mouth1, Mouth2;

    FacePoints Scaled(float s, float dx = 0, float dy = 0) const {
        auto f = [&](Point p) { return Point{p.X * s + dx, p.Y * s + dy}; };
        return {f(Eye1), f(Eye2), f(Nose), f(Mouth1), f(Mouth2)};
    }
};

// The face the stand-in detector was measured on: markers at these pixel centres.
inline constexpr FacePoints ReferenceFace{{250, 300}, {390, 300}, {320, 360}, {270, 420}, {370, 420}};

// An 8-bit RGB canvas that the synthetic photos are drawn on.
class Canvas {
public:
    Canvas(int32_t width, int32_t height, Colour background = Grey)
        : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height * 4) {
        Fill(0, 0, width, height, background);
    }

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }

    // Pixels x0 <= x < x1, y0 <= y < y1, clipped to the canvas.
    Canvas& Fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Colour c) {
        for (int32_t y = std::max(0, y0); y < std::min(height_, y1); ++y) {
            for (int32_t x = std::max(0, x0); x < std::min(width_, x1); ++x)
                Set(x, y, c);
        }
        return *this;
    }
    Canvas& Set(int32_t x, int32_t y, Colour c) {
        uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
        p[0] = c[0];
        p[1] = c[1];
        p[2] = c[2];
        p[3] = 255;
        return *this;
    }
    // A square marker of the given side whose pixel centres average exactly to p.
    Canvas& Marker(Point p, Colour c, int32_t side = 16) {
        const auto x0 = static_cast<int32_t>(std::lround(p.X - side * 0.5f));
        const auto y0 = static_cast<int32_t>(std::lround(p.Y - side * 0.5f));
        return Fill(x0, y0, x0 + side, y0 + side, c);
    }
    // A skin-coloured face around the points with the five coloured markers on it.
    Canvas& Face(const FacePoints& f, int32_t markerSide = 16, Colour skin = Skin) {
        const float eyeDistance = f.Eye2.X - f.Eye1.X;
        const float left = f.Eye1.X - eyeDistance * 0.6f;
        const float right = f.Eye2.X + eyeDistance * 0.6f;
        const float top = f.Eye1.Y - eyeDistance * 0.9f;
        const float bottom = f.Mouth1.Y + eyeDistance * 0.7f;
        Fill(static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
             static_cast<int32_t>(bottom), skin);
        Marker(f.Eye1, Red, markerSide).Marker(f.Eye2, Green, markerSide).Marker(f.Nose, Blue, markerSide);
        return Marker(f.Mouth1, Yellow, markerSide).Marker(f.Mouth2, Cyan, markerSide);
    }

    imaging::SourceImage ToSource() const { return imaging::SourceImage(width_, height_, pixels_); }
    imaging::Rgb ToRgb() const {
        imaging::Rgb rgb(width_, height_);
        for (size_t i = 0; i < static_cast<size_t>(width_) * height_; ++i) {
            rgb.R[i] = pixels_[4 * i] * (1.0f / 255.0f);
            rgb.G[i] = pixels_[4 * i + 1] * (1.0f / 255.0f);
            rgb.B[i] = pixels_[4 * i + 2] * (1.0f / 255.0f);
        }
        return rgb;
    }

private:
    int32_t width_;
    int32_t height_;
    std::vector<uint8_t> pixels_;
};

}  // namespace velmaro::testing
