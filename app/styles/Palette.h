#pragma once

#include <QColor>
#include <QString>
#include <QStringView>
#include <array>
#include <optional>

namespace velmaro::ui {

// The nineteen colour keys of the program. Every colour the windows draw with
// is one of these, so a change of the variant recolours everything at once.
enum class ThemeKey {
    Bg,
    Surface,
    Surface2,
    Canvas,
    Border,
    Ink,
    InkMuted,
    Accent,
    AccentHover,
    OnAccent,
    AccentTint,
    Red,
    RedTint,
    Yellow,
    YellowTint,
    Green,
    GreenTint,
    Guide,
    Photo,
};
inline constexpr int ThemeKeyCount = 19;

enum class ThemeVariant { Light, Dark };

// One variant's colours under the nineteen keys.
class Palette {
public:
    static const Palette& Of(ThemeVariant variant);

    QColor operator[](ThemeKey key) const { return colors_[static_cast<int>(key)]; }
    // By name: "VlAccent", its brush form "VlAccentBrush", or the toolkit's
    // "SystemAccentColor" (the accent). None for any other text.
    std::optional<QColor> Find(QStringView name) const;

    // "VlBg" … "VlPhoto".
    static QString KeyName(ThemeKey key);

private:
    explicit Palette(const std::array<const char*, ThemeKeyCount>& argb);
    std::array<QColor, ThemeKeyCount> colors_;
};

}  // namespace velmaro::ui
