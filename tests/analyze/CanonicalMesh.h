#pragma once

#include <cmath>
#include <map>

#include "core/analyze/FaceMeasure.h"
#include "core/analyze/Landmarks.h"
#include "core/imaging/Affine.h"

namespace velmaro::testing {

// A hand-built mesh of an ideal frontal face (the same layout the landmarker
// stand-in lays on its markers): eye aspect ratios 0.30, gaze 0, closed level lips,
// yaw 0 and pitch 0 after the 10 degree offset. Points are given along the eye line
// (a) and towards the chin (b) in units of the iris distance d from the iris midpoint,
// then placed at (midX, midY) with the eye line turned by degrees.
inline analyze::Landmarks CanonicalMesh(double midX, double midY, double d, double degrees = 0) {
    const std::map<int, std::array<double, 3>> named = {
        {33, {-0.7, 0, 0}},
        {133, {-0.3, 0, 0}},
        {160, {-0.6, -0.06, 0}},
        {144, {-0.6, 0.06, 0}},
        {158, {-0.4, -0.06, 0}},
        {153, {-0.4, 0.06, 0}},
        {362, {0.3, 0, 0}},
        {263, {0.7, 0, 0}},
        {387, {0.6, -0.06, 0}},
        {373, {0.6, 0.06, 0}},
        {385, {0.4, -0.06, 0}},
        {380, {0.4, 0.06, 0}},
        {1, {0, 0.6, 0}},
        {13, {0, 1, 0}},
        {14, {0, 1, 0}},
        {61, {-0.35, 1, 0}},
        {291, {0.35, 1, 0}},
        {10, {0, -0.9, 0}},
        {152, {0, 1.5, std::tan(analyze::FaceMeasure::LevelPitchDeg * M_PI / 180) * 2.4}},
        {234, {-0.9, 0.3, 0}},
        {454, {0.9, 0.3, 0}},
        {468, {-0.5, 0, 0}},
        {473, {0.5, 0, 0}},
    };
    const imaging::Affine place = imaging::Affine::RotateScale(degrees, d).Then(imaging::Affine::Translate(midX, midY));
    analyze::Landmarks mesh;
    for (size_t j = 0; j < 478; ++j) {
        const double t = 2 * M_PI * static_cast<double>(j) / 468;
        std::array<double, 3> abc = {0.95 * std::cos(t), 0.3 + 1.25 * std::sin(t), 0};
        if (j >= 468) abc = {j < 473 ? -0.5 : 0.5, 0, 0};
        if (auto it = named.find(static_cast<int>(j)); it != named.end()) abc = it->second;
        const auto [x, y] = place.Apply(abc[0], abc[1]);
        mesh.X[j] = static_cast<float>(x);
        mesh.Y[j] = static_cast<float>(y);
        mesh.Z[j] = static_cast<float>(abc[2] * d);
    }
    mesh.Confidence = 0.98f;
    return mesh;
}

}  // namespace velmaro::testing
