#pragma once

#include <QColor>
#include <QString>

namespace velmaro::ui {

// Traffic-light levels ("green", "yellow", "red", "grey") and their colours in
// the current theme.
namespace Lv {

// "green" from 85, "yellow" from 60, else (a score that is not a number
// included) "red".
QString OfScore(double score);
// The level's colour; "accent" gives the accent, anything else the muted ink.
QColor Brush(const QString& level);
// The theme colour under a key ("VlRedBrush", "VlRed"), or mid grey when
// there is no theme or no such key.
QColor Res(const QString& key);

inline const QColor Fallback = QColor(0x80, 0x80, 0x80);

}  // namespace Lv

namespace Conv {
// Disabled package cards are drawn at 45 %.
double EnabledToOpacity(bool enabled);
}  // namespace Conv

}  // namespace velmaro::ui
