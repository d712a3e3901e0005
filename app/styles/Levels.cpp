#include "app/styles/Levels.h"

#include "app/styles/Theme.h"

namespace velmaro::ui {

QString Lv::OfScore(double score) {
    // Comparisons with NaN are false, so a score that is not a number falls through to red.
    return score >= 85 ? QStringLiteral("green") : score >= 60 ? QStringLiteral("yellow") : QStringLiteral("red");
}

QColor Lv::Brush(const QString& level) {
    if (level == u"green") return Res(QStringLiteral("VlGreenBrush"));
    if (level == u"yellow") return Res(QStringLiteral("VlYellowBrush"));
    if (level == u"red") return Res(QStringLiteral("VlRedBrush"));
    if (level == u"accent") return Res(QStringLiteral("VlAccentBrush"));
    return Res(QStringLiteral("VlInkMutedBrush"));
}

QColor Lv::Res(const QString& key) {
    const Theme* theme = Theme::Current();
    if (!theme) return Fallback;
    return theme->Colors().Find(key).value_or(Fallback);
}

double Conv::EnabledToOpacity(bool enabled) {
    return enabled ? 1.0 : 0.45;
}

}  // namespace velmaro::ui
