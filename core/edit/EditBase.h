#pragma once

#include "core/contracts/Recipe.h"
#include "core/contracts/RetouchParams.h"
#include "core/imaging/Img.h"
#include "core/imaging/Landmarks.h"
#include "core/imaging/Rgb.h"

namespace velmaro::edit {

// The state a job's manual edits are re-rendered from: the master after
// development and matting and before retouch, with what the retouch needs. The
// pipeline builds it; the editor only reads it.
struct EditBase {
    imaging::Rgb Master{0, 0};     // developed and matted colour, not retouched
    imaging::Plane Alpha;          // the master's alpha
    imaging::Landmarks Landmarks;  // the face mesh in master pixels
    RetouchParams Retouch;         // the processing strengths, before any biometric limit
    GeometryInfo Geometry;         // the master's geometry after the crown step
};

}  // namespace velmaro::edit
