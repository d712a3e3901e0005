#pragma once

// The master image that the processing pipeline makes from a 24-megapixel portrait:
// the head at most 900 pixels high, 2.4 heads wide and 2.9 heads tall, so 2160 x 2610
// whatever the camera. The photo is grace_hopper.jpg enlarged to that size; the face
// mesh is the synthetic one of the tests, laid over her face.

#include "core/import/Importer.h"
#include "tests/support/SyntheticPortrait.h"

namespace velmaro::bench {

struct MasterPortrait {
    static constexpr int32_t Width = 2160;
    static constexpr int32_t Height = 2610;
    static constexpr float FaceCx = 1076, FaceCy = 970, FaceRx = 320, FaceRy = 420;

    imaging::Rgb Image{0, 0};
    imaging::Landmarks Mesh;

    float FaceTop() const { return FaceCy - FaceRy; }
    float FaceHeight() const { return 2 * FaceRy; }

    static const MasterPortrait& Get() {
        static const MasterPortrait master = [] {
            MasterPortrait m;
            const imaging::SourceImage photo =
                imports::Importer::Load("/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg").Image;
            m.Image = imaging::Img::ResizeRgb(photo.Downscale(photo.Width()), Width, Height);
            m.Mesh = testing::SyntheticPortrait::Make(Width, Height, FaceCx, FaceCy, FaceRx, FaceRy).Mesh;
            return m;
        }();
        return master;
    }
};

}  // namespace velmaro::bench
