#pragma once

#include <QString>

#include "app/viewmodels/ItemViewModels.h"
#include "app/viewmodels/Ports.h"

// How the review panel is filled from the open job: the compliance rows of
// its worst report, the pictures and guides, and the edits the sliders stand
// for. The main view-model calls these when it opens the panel and after each
// applied render.
namespace velmaro::app::vm::ReviewPanel {

// "green" for "pass", "yellow" for "warn", else "red".
QString LevelOf(const std::string& overall);

// Rows (fail, warn, pass, then the rest; stable within a level), title,
// overall chip and text, summary sentence and print permission.
void FillChecks(ReviewVM& review, const JobContext& job);

// The after-image, master preview and width, the three guides and the
// head-height line; guides the job does not know are left as they stand.
void ShowPictures(ReviewVM& review, const JobContext& job);

// "Baş yüksekliği N px (ana kopya) · tepe: <mode>", then " · <detail>" when given.
QString HeadText(const JobContext::GeometryInfo& geometry, const std::string& crownMode, const std::string& detail);

// The job's edits with the light and skin smoothing of the sliders: a light
// edit equal to the default is none, and a skin smoothing equal to the edit
// base's is none.
EditParams SliderEdits(const ReviewVM& review, const JobContext& job);

}  // namespace velmaro::app::vm::ReviewPanel
