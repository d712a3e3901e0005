#pragma once

#include <QPalette>
#include <QString>

#include "app/styles/Palette.h"

namespace velmaro::ui {

// The program's one style sheet for a palette. Widgets take their recurring
// looks from style classes, a space-separated "cls" property matched with
// [cls~="name"] (see SetClasses); the sheet has no variables, so it is built
// anew from each variant's colours. Later rules win over earlier ones of equal
// weight, so the order of the rules is part of the look.
//
// Sizes follow the sheet's box model: min-height counts the content only, so
// a 44 high button with a 1 px border asks for 42.
//
// The arrows and ticks are image files painted into imageFolder; without a
// folder the rules that need them are left out.
QString StyleSheetFor(const Palette& colors, const QString& imageFolder = {});

// The toolkit's own palette in the variant's colours, under the sheet: what the
// standard style still draws (selections, sliders, tool tips, text cursors)
// follows the variant too, with the accent as the highlight.
QPalette ToolkitPaletteFor(const Palette& colors);

// The family of Inter whose digits all have one width (tabular figures), for
// texts of class "num"; Inter itself when that copy is not installed.
QString NumberFontFamily();

}  // namespace velmaro::ui
