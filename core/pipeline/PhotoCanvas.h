#pragma once

// A photo lying on a plain canvas, as a scan or a copy turned on a black page
// arrives: the canvas is a uniform colour that reaches the frame edge, and the
// photo is the straight-edged region (a rectangle at any angle, perhaps cut by the
// frame) that holds the face. What lies outside it, the canvas and any other
// photo on it, is no part of the person's photo.

#include <array>
#include <optional>
#include <vector>

#include "core/imaging/SourceImage.h"

namespace velmaro::pipeline {

// A convex polygon in source pixels, kept as the lines of its edges: a point is
// inside when Nx x + Ny y + C >= 0 for every edge (N the unit normal pointing
// inwards, C already holding the margin kept clear of the photo's edge).
struct PhotoOutline {
    struct Edge {
        double Nx = 0;
        double Ny = 0;
        double C = 0;
    };
    std::vector<Edge> Edges;

    bool Contains(double x, double y) const;
};

class PhotoCanvas {
public:
    // The photo holding the point (faceX, faceY) of the source, when the source is
    // a photo on a uniform canvas; none for an ordinary photo, whose edge is not one
    // colour or whose subject, surrounded by a flat backdrop, has no straight edges.
    static std::optional<PhotoOutline> Find(const imaging::SourceImage& source, double faceX, double faceY);
};

}  // namespace velmaro::pipeline
