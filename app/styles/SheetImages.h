#pragma once

#include <QColor>
#include <QString>

namespace velmaro::ui {

// The small marks a style sheet cannot draw itself (the arrows of drop-downs,
// spin buttons and split buttons, the tick of a check box): a sheet can only
// name image files, so they are painted into a folder of the program's own,
// one file per shape and colour.
enum class SheetMark { Down, Up, Check };

// The file of that mark in that colour inside the folder, painted when it is
// not there yet. Empty when it cannot be written.
QString SheetImage(const QString& folder, SheetMark mark, const QColor& color);

}  // namespace velmaro::ui
