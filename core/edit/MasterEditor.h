#pragma once

// Re-renders a job's master for the operator's manual edits. It always starts
// again from the un-retouched edit base, never from an earlier result, so edits
// never pile up on each other: light, matte strokes, retouch strengths, guides.

#include <optional>
#include <string>
#include <vector>

#include "core/contracts/EditParams.h"
#include "core/edit/EditBase.h"
#include "core/imaging/MasterImage.h"

namespace velmaro::edit {

struct EditResult {
    imaging::MasterImage Master;
    GeometryInfo Geometry;
    RetouchParams Retouch;           // the strengths actually applied, with the spots
    std::vector<std::string> Notes;  // the biometric limits that were enforced
};

class MasterEditor {
public:
    // biometric: some photo of the job is for a biometric document, so the retouch
    // strengths and spot sizes are held to the biometric limits.
    static EditResult Render(const EditBase& base, const EditParams& edits, bool biometric);

    // White balance and exposure on linear light, then the tone curve; in place.
    static void ApplyLight(imaging::Rgb& image, const LightEdit& light);
    // One brush stroke into the alpha plane, in place.
    static void ApplyStroke(imaging::Plane& alpha, int32_t width, int32_t height, const MaskStroke& stroke);
    // The geometry with the guides' crown and chin, kept plausibly around the eyes.
    static GeometryInfo ApplyGuides(const GeometryInfo& geometry, const std::optional<GuideEdit>& guides);
};

}  // namespace velmaro::edit
