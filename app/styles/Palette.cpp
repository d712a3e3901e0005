/*
 * Holds the colour tables of both variants and answers lookups by key or by name. Three tables run
 * in parallel, indexed by the value of ThemeKey, so a new key needs an entry at the same position
 * in each. The two palettes are built from them once, on the first call of Of, and then shared by
 * reference.
 */
#include "app/styles/Palette.h"

namespace velmaro::ui {
namespace {

constexpr std::array<const char*, ThemeKeyCount> KeyNames = {
    "VlBg",         "VlSurface",     "VlSurface2",  "VlCanvas",     "VlBorder", "VlInk",     "VlInkMuted",
    "VlAccent",     "VlAccentHover", "VlOnAccent",  "VlAccentTint", "VlRed",    "VlRedTint", "VlYellow",
    "VlYellowTint", "VlGreen",       "VlGreenTint", "VlGuide",      "VlPhoto"};

// #RRGGBB is opaque; #AARRGGBB carries its alpha first, as QColor reads it.
constexpr std::array<const char*, ThemeKeyCount> Light = {
    "#F2F3F7", "#FFFFFF", "#E8EAF1", "#D9DCE6", "#CDD2DE", "#161A28", "#5A6075", "#1F3FA6",   "#17317F", "#FFFFFF",
    "#E4EAFB", "#C8102E", "#FBE3E7", "#B4700A", "#FBEFD6", "#1B7A4B", "#DDF3E6", "#CC1F3FA6", "#CFD3DD"};
constexpr std::array<const char*, ThemeKeyCount> Dark = {
    "#121419", "#1A1D25", "#232734", "#0C0E13", "#353B4B", "#EDEFF6", "#9BA3BA", "#8FA8FF",   "#A9BCFF", "#0F1733",
    "#1E2745", "#FF7585", "#3A1A22", "#F0B84A", "#3A2E14", "#5BD08F", "#153626", "#CC8FA8FF", "#2A2E3A"};

}  // namespace

Palette::Palette(const std::array<const char*, ThemeKeyCount>& argb) {
    for (int i = 0; i < ThemeKeyCount; ++i)
        colors_[i] = QColor(QString::fromLatin1(argb[i]));
}

const Palette& Palette::Of(ThemeVariant variant) {
    static const Palette light(Light);
    static const Palette dark(Dark);
    return variant == ThemeVariant::Dark ? dark : light;
}

QString Palette::KeyName(ThemeKey key) {
    return QString::fromLatin1(KeyNames[static_cast<int>(key)]);
}

std::optional<QColor> Palette::Find(QStringView name) const {
    if (name == u"SystemAccentColor") return (*this)[ThemeKey::Accent];
    // "VlRedBrush" loses its last five letters and is found as "VlRed". The view is a copy, so the
    // caller's text stays as it was.
    if (name.endsWith(u"Brush")) name.chop(5);
    for (int i = 0; i < ThemeKeyCount; ++i) {
        if (name == QLatin1String(KeyNames[i])) return colors_[i];
    }
    return std::nullopt;
}

}  // namespace velmaro::ui
