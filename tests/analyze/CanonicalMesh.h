#pragma once

#include <cmath>
#include <map>

#include "core/analyze/HeadPitch.h"
#include "core/analyze/Landmarks.h"
#include "core/imaging/Affine.h"

namespace velmaro::testing {

// A hand-built mesh of an ideal frontal face (the same layout the landmarker
// stand-in lays on its markers): eye aspect ratios 0.30, gaze 0, closed level lips,
// yaw 0, and pitch 0 along the line of sight. Points are given along the eye line (a)
// and towards the chin (b) in units of the iris distance d from the iris midpoint,
// then placed at (midX, midY) with the eye line turned by degrees. The rigid points
// the pitch is fitted on lie as on the network's canonical face at 1/7 of its size
// (its eye line at y -2.6246), inside the oval of the other points.
inline analyze::Landmarks CanonicalMesh(double midX, double midY, double d, double degrees = 0) {
    std::map<int, std::array<double, 3>> named = {
        {33, {-0.7, 0, 0}},      {133, {-0.3, 0, 0}},    {160, {-0.6, -0.06, 0}}, {144, {-0.6, 0.06, 0}},
        {158, {-0.4, -0.06, 0}}, {153, {-0.4, 0.06, 0}}, {362, {0.3, 0, 0}},      {263, {0.7, 0, 0}},
        {387, {0.6, -0.06, 0}},  {373, {0.6, 0.06, 0}},  {385, {0.4, -0.06, 0}},  {380, {0.4, 0.06, 0}},
        {1, {0, 0.6, 0}},        {13, {0, 1, 0}},        {14, {0, 1, 0}},         {61, {-0.35, 1, 0}},
        {291, {0.35, 1, 0}},     {10, {0, -0.9, 0}},     {152, {0, 1.5, 0}},      {234, {-0.9, 0.3, 0}},
        {454, {0.9, 0.3, 0}},    {468, {-0.5, 0, 0}},    {473, {0.5, 0, 0}},
    };
    for (const auto& p : analyze::HeadPitch::Template())
        named[p.Index] = {p.X / 7, (p.Y + 2.6246) / 7, p.Z / 7};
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

// The mesh turned in depth about its iris midpoint: first the chin down by pitch
// degrees (about the eye line), then sideways by yaw degrees (about the axis across
// it).
inline analyze::Landmarks TurnedInDepth(const analyze::Landmarks& mesh, double pitch, double yaw) {
    const double x0 = (mesh.X[468] + mesh.X[473]) * 0.5, y0 = (mesh.Y[468] + mesh.Y[473]) * 0.5;
    const double z0 = (mesh.Z[468] + mesh.Z[473]) * 0.5;
    const double roll = std::atan2(mesh.Y[473] - mesh.Y[468], mesh.X[473] - mesh.X[468]) * 180 / M_PI;
    const auto about = [&](double degrees) {
        return imaging::Affine::Translate(-x0, -y0)
            .Then(imaging::Affine::RotateScale(degrees, 1))
            .Then(imaging::Affine::Translate(x0, y0));
    };
    const analyze::Landmarks level = mesh.Transform(about(-roll));
    const double p = pitch * M_PI / 180, q = yaw * M_PI / 180;
    analyze::Landmarks turned = level;
    for (size_t j = 0; j < 478; ++j) {
        const double dx = level.X[j] - x0, dy = level.Y[j] - y0, dz = level.Z[j] - z0;
        const double y = dy * std::cos(p) - dz * std::sin(p), z = dy * std::sin(p) + dz * std::cos(p);
        turned.X[j] = static_cast<float>(x0 + dx * std::cos(q) + z * std::sin(q));
        turned.Y[j] = static_cast<float>(y0 + y);
        turned.Z[j] = static_cast<float>(z0 - dx * std::sin(q) + z * std::cos(q));
    }
    return turned.Transform(about(roll));
}

}  // namespace velmaro::testing
