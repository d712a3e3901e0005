#pragma once

#include "core/imaging/Landmarks.h"

namespace velmaro::analyze {

// The face mesh lives beside the other plane types, so that development and
// retouch can read it without depending on face analysis.
using imaging::Landmarks;

}  // namespace velmaro::analyze
