#pragma once

namespace velmaro::app {

// What a pointer does on the edit canvas of the review step: look only, paint
// a matte stroke, heal a spot, or drag the crown and chin guides. The review
// view-model chooses it from the selected tab; the canvas acts on it.
enum class EditMode { View = 0, Brush = 1, Spot = 2, Guides = 3 };

}  // namespace velmaro::app
