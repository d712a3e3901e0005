/*
 * Paints a test face and builds its landmark mesh from the same numbers, so a test knows the true
 * place and colour of each region. Make first writes the ellipses into the mesh, then rasterises
 * the mesh's own polygons through FaceRegions and paints the resulting masks, so image and mesh
 * cannot drift apart. Painting goes from back to front and later layers overwrite earlier ones.
 * InnerSkin and At then pick pixels to measure, and Mean reads the colour back from the image.
 */
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "core/develop/FaceRegions.h"
#include "core/imaging/Landmarks.h"
#include "core/imaging/Mask.h"
#include "core/imaging/Rgb.h"

namespace velmaro::testing {

using Rgb3 = std::array<float, 3>;  // sRGB-encoded 0..1

// The defaults differ from region to region, so a mean taken over the wrong region shows up as a
// wrong colour. Body has an effect only when Make is called with body true.
struct PortraitColours {
    Rgb3 Backdrop{0.9f, 0.9f, 0.9f};
    Rgb3 Skin{0.75f, 0.6f, 0.5f};
    Rgb3 Eye{0.15f, 0.12f, 0.1f};
    Rgb3 Lips{0.6f, 0.3f, 0.3f};
    Rgb3 Brow{0.2f, 0.15f, 0.1f};
    Rgb3 Body{0.2f, 0.25f, 0.4f};
};

// A frontal face drawn from plain shapes, with a mesh whose face-region polygons
// trace exactly the painted shapes: face oval, eyes, lips and eyebrows are ellipses.
// Mesh points outside those polygons sit at the face centre.
struct SyntheticPortrait {
    // Starts empty; Make gives it its real size before the first Fill, which takes its pixel count
    // from the image.
    imaging::Rgb Image{0, 0};
    imaging::Landmarks Mesh;
    float FaceCx = 0, FaceCy = 0, FaceRx = 0, FaceRy = 0;
    int32_t Width = 0, Height = 0;

    // A w x h image with the face centred at (cx, cy), half-axes rx, ry; a body (a
    // rectangle from below the chin to the bottom edge) when body is true.
    static SyntheticPortrait Make(int32_t w, int32_t h, float cx, float cy, float rx, float ry,
                                  const PortraitColours& colours = {}, bool body = false) {
        SyntheticPortrait p;
        p.Width = w;
        p.Height = h;
        p.FaceCx = cx;
        p.FaceCy = cy;
        p.FaceRx = rx;
        p.FaceRy = ry;
        p.Image = imaging::Rgb(w, h);
        // The centre is a fallback for the whole mesh, so this must run before the Ellipse calls,
        // which overwrite the points they own.
        for (int32_t i = 0; i < imaging::Landmarks::Count; ++i) {
            p.Mesh.X[static_cast<size_t>(i)] = cx;
            p.Mesh.Y[static_cast<size_t>(i)] = cy;
        }
        using develop::FaceRegions;
        p.Ellipse(FaceRegions::FaceOval(), cx, cy, rx, ry);
        // Offsets scale with the half-axes. With rx = 100 and ry = 140 the eyes lie 38 to either
        // side and 16.8 above the centre, 9.8 in half-height; the brows lie 23.8 higher with
        // half-height 5.6, which leaves 8.4 pixels of skin between eye and brow.
        const float eyeDx = 0.38f * rx;
        const float eyeY = cy - 0.12f * ry;
        p.Ellipse(FaceRegions::RightEye(), cx - eyeDx, eyeY, 0.2f * rx, 0.07f * ry);
        p.Ellipse(FaceRegions::LeftEye(), cx + eyeDx, eyeY, 0.2f * rx, 0.07f * ry);
        p.Ellipse(FaceRegions::OuterLips(), cx, cy + 0.5f * ry, 0.3f * rx, 0.08f * ry);
        p.Ellipse(FaceRegions::RightEyebrow(), cx - eyeDx, eyeY - 0.17f * ry, 0.24f * rx, 0.04f * ry);
        p.Ellipse(FaceRegions::LeftEyebrow(), cx + eyeDx, eyeY - 0.17f * ry, 0.24f * rx, 0.04f * ry);
        // Points 468 and 473 are set by hand to the centres of the two eye ellipses.
        p.Mesh.X[468] = cx - eyeDx;
        p.Mesh.Y[468] = eyeY;
        p.Mesh.X[473] = cx + eyeDx;
        p.Mesh.Y[473] = eyeY;

        p.Fill(nullptr, colours.Backdrop);
        if (body) {
            // The torso's top edge, at 0.8 ry, lies inside the face oval, so the skin painted next
            // covers the overlap and no backdrop shows under the chin. The lower edge runs one
            // pixel past the image so that the last row is filled too.
            imaging::Plane torso(static_cast<size_t>(w) * h, 0.0f);
            imaging::Mask::Polygon(w, h,
                                   {{cx - 2.2f * rx, cy + 0.8f * ry},
                                    {cx + 2.2f * rx, cy + 0.8f * ry},
                                    {cx + 2.2f * rx, static_cast<float>(h) + 1},
                                    {cx - 2.2f * rx, static_cast<float>(h) + 1}},
                                   torso);
            p.Fill(&torso, colours.Body);
        }
        // Skin must precede the features, since the oval contains them and would paint over them.
        p.FillRegion({FaceRegions::FaceOval()}, colours.Skin);
        p.FillRegion({FaceRegions::RightEye(), FaceRegions::LeftEye()}, colours.Eye);
        p.FillRegion({FaceRegions::OuterLips()}, colours.Lips);
        p.FillRegion({FaceRegions::RightEyebrow(), FaceRegions::LeftEyebrow()}, colours.Brow);
        return p;
    }

    size_t At(int32_t x, int32_t y) const { return static_cast<size_t>(y) * static_cast<size_t>(Width) + x; }

    // The mean of each channel over the pixels where the mask is 1.
    Rgb3 Mean(const imaging::Plane& mask) const {
        // Pixels below 1 are left out, so partly covered edges do not tint the result. The mask
        // needs at least one pixel at 1, otherwise the division is 0 / 0.
        double sum[3] = {0, 0, 0};
        double count = 0;
        for (size_t i = 0; i < mask.size(); ++i) {
            if (mask[i] < 1.0f) continue;
            sum[0] += Image.R[i];
            sum[1] += Image.G[i];
            sum[2] += Image.B[i];
            ++count;
        }
        return {static_cast<float>(sum[0] / count), static_cast<float>(sum[1] / count),
                static_cast<float>(sum[2] / count)};
    }

    // Skin only: the face oval without the features grown by 1.4, so that edges stay out.
    imaging::Plane InnerSkin() const {
        using develop::FaceRegions;
        imaging::Plane skin = FaceRegions::Fill(Width, Height, Mesh, {FaceRegions::FaceOval()}, 0.85f);
        // A feature value above 0, however small, removes the pixel, while the oval is shrunk to
        // 0.85 to keep away from the backdrop.
        const imaging::Plane features = FaceRegions::Fill(Width, Height, Mesh, FaceRegions::Features(), 1.4f);
        for (size_t i = 0; i < skin.size(); ++i)
            skin[i] = features[i] > 0 ? 0.0f : skin[i];
        return skin;
    }

    // A null mask paints the whole image. With a mask, pixels below 1 keep their old colour, so
    // regions have hard edges without blended colours.
    void Fill(const imaging::Plane* mask, const Rgb3& c) {
        for (size_t i = 0; i < Image.R.size(); ++i) {
            if (mask && (*mask)[i] < 1.0f) continue;
            Image.R[i] = c[0];
            Image.G[i] = c[1];
            Image.B[i] = c[2];
        }
    }

private:
    void Ellipse(std::span<const int32_t> indices, float cx, float cy, float rx, float ry) {
        const auto n = static_cast<float>(indices.size());
        for (size_t k = 0; k < indices.size(); ++k) {
            // The angle starts at -pi/2, the topmost point, and runs clockwise on screen because y
            // grows downwards: with four indices the points are top, right, bottom, left. The
            // indices must follow the outline in order, or the polygon would cross itself.
            const float t = -1.5707963f + 6.2831853f * static_cast<float>(k) / n;
            Mesh.X[static_cast<size_t>(indices[k])] = cx + rx * std::cos(t);
            Mesh.Y[static_cast<size_t>(indices[k])] = cy + ry * std::sin(t);
        }
    }

    void FillRegion(const std::vector<std::span<const int32_t>>& polygons, const Rgb3& c) {
        const imaging::Plane mask = develop::FaceRegions::Fill(Width, Height, Mesh, polygons);
        Fill(&mask, c);
    }
};

}  // namespace velmaro::testing
