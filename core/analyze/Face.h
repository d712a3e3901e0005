#pragma once

#include <array>
#include <string>

namespace velmaro::analyze {

// One detected face in the pixels of the image it was found in. Key points are
// x, y pairs: first eye, second eye, nose tip, first mouth corner, second mouth
// corner; on an upright face the first eye and mouth corner are on the image's left.
struct Face {
    float X = 0;
    float Y = 0;
    float W = 0;
    float H = 0;
    float Score = 0;
    std::array<float, 10> Kps{};

    float Cx() const { return X + W * 0.5f; }
    float Cy() const { return Y + H * 0.5f; }
    float Area() const { return W * H; }

    // X * s + dx, Y * s + dy, W * s, H * s, each key point times s plus dx or dy.
    Face Scaled(float s, float dx, float dy) const;

    // Floats compare with NaN equal to NaN; key points by content.
    bool operator==(const Face& other) const;
};

// X, Y, W, H, Score, Kps, Cx, Cy, Area, for logs and test messages.
std::string ToText(const Face& face);

}  // namespace velmaro::analyze
