#pragma once

#include <cstdint>
#include <span>

#include "core/analyze/Landmarks.h"

namespace velmaro::analyze {

// The head's pitch in degrees, positive with the chin lowered ("baş aşağı"), against
// the axis of a level camera.
class HeadPitch {
public:
    // A rigid point of the landmark network's canonical face, in the mesh's axes (x
    // right, y down, z away from the camera), in the canonical face's units (eye
    // centres 6.30 apart).
    struct TemplatePoint {
        int32_t Index = 0;
        double X = 0;
        double Y = 0;
        double Z = 0;
    };
    // Nose, cheekbones and forehead: points that neither the mouth, the jaw, the lids
    // nor the hairline move.
    static std::span<const TemplatePoint> Template();

    // How far down the face looks along the line of sight to it: the rigid turn that
    // lays the template best onto the mesh's points by least squares, read as the
    // elevation of the face's forward direction (so a turn aside does not change
    // it). The mesh levelled: eye line along x.
    static double AlongSight(const Landmarks& levelled);
    // How far the line of sight to eyes at height eyeY rises above a level camera's
    // axis through the middle of a width x height frame: a level head above the
    // middle is seen from below and reads that much chin-up along the line of sight.
    static double SightRise(double eyeY, int32_t width, int32_t height);

    // The lens assumed for every frame: 35 mm equivalent over the frame's diagonal
    // (43.27 mm on 35 mm film). Calibrated on level frontal faces before level
    // cameras: the mugshots meds-S001-01, -02 and -03, the upright copy in
    // meds-S419-01_40deg and the close-up pexels-3780866 of the shared real photos.
    // Along the line of sight alone they read -2.7, -11.5, -1.0, -8.7 and -0.9
    // degrees: the faces high in their frames are seen from below. Fitting the lens
    // and a zero offset together gave 34 mm and -0.07 degrees, so the template's own
    // zero stays; with 35 mm they read -2.3, -2.2, +2.2, -2.9 and +1.4 (mean -0.8).
    static constexpr double AssumedFocal35mm = 35;
};

}  // namespace velmaro::analyze
