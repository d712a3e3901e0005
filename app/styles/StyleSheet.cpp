#include "app/styles/StyleSheet.h"

#include <QFontDatabase>
#include <utility>
#include <vector>

namespace velmaro::ui {
namespace {

QString Rgba(const QColor& color) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

// The rules in their order; "@Key" stands for the colour under that theme key.
const std::vector<std::pair<const char*, const char*>>& Rules() {
    static const std::vector<std::pair<const char*, const char*>> rules = {
        // Windows and their plain texts.
        {"QMainWindow, QDialog, QWidget[cls~=\"window\"]", "background:@VlBg; color:@VlInk; font-size:14px;"},
        {"QWidget", "color:@VlInk;"},
        {"QLabel[cls~=\"cap\"]", "font-size:12px; color:@VlInkMuted;"},
        {"QLabel[cls~=\"lbl\"]", "font-size:12px; font-weight:600; color:@VlInkMuted;"},
        {"QLabel[cls~=\"h\"]", "font-size:16px; font-weight:600;"},
        {"QLabel[cls~=\"title\"]", "font-size:20px; font-weight:600;"},
        {"QLabel[cls~=\"num\"]", "font-family:\"@NumFamily\";"},
        // Boxes.
        {"QFrame[cls~=\"panel\"]", "background:@VlSurface; border:1px solid @VlBorder; border-radius:8px;"},
        {"QFrame[cls~=\"bar\"]", "background:@VlSurface; border:0px solid @VlBorder;"},
        {"QFrame[cls~=\"bar\"][cls~=\"ruleB\"]", "border-bottom-width:1px;"},
        {"QFrame[cls~=\"bar\"][cls~=\"ruleT\"]", "border-top-width:1px;"},
        {"QFrame[cls~=\"bar\"][cls~=\"ruleR\"]", "border-right-width:1px;"},
        {"QFrame[cls~=\"bar\"][cls~=\"ruleL\"]", "border-left-width:1px;"},
        {"QFrame[cls~=\"canvasArea\"]", "background:@VlCanvas; border:none;"},
        // Key hints: a small cap; translucent white inside a primary button.
        {"QFrame[cls~=\"kbd\"]",
         "background:@VlSurface2; border:1px solid @VlBorder; border-radius:4px; padding:0px 5px; min-height:16px;"},
        {"QFrame[cls~=\"kbd\"] > QLabel", "font-size:11px; font-weight:600; color:@VlInkMuted; background:transparent;"},
        {"QPushButton[cls~=\"primary\"] QFrame[cls~=\"kbd\"], QToolButton[cls~=\"primary\"] QFrame[cls~=\"kbd\"]",
         "background:rgba(255,255,255,51); border-color:rgba(255,255,255,85);"},
        {"QPushButton[cls~=\"primary\"] QFrame[cls~=\"kbd\"] > QLabel", "color:@VlOnAccent;"},
        // Level badges: pills 20 high whatever their text.
        {"QFrame[cls~=\"gate\"]",
         "border-radius:10px; padding:0px 8px; min-height:18px; max-height:18px; border:1px solid transparent;"},
        {"QFrame[cls~=\"gate\"] > QLabel", "font-size:12px; font-weight:600; background:transparent;"},
        {"QFrame[cls~=\"gate\"][cls~=\"green\"]", "background:@VlGreenTint; border-color:@VlGreen;"},
        {"QFrame[cls~=\"gate\"][cls~=\"green\"] > QLabel", "color:@VlGreen;"},
        {"QFrame[cls~=\"gate\"][cls~=\"yellow\"]", "background:@VlYellowTint; border-color:@VlYellow;"},
        {"QFrame[cls~=\"gate\"][cls~=\"yellow\"] > QLabel", "color:@VlYellow;"},
        {"QFrame[cls~=\"gate\"][cls~=\"red\"]", "background:@VlRedTint; border-color:@VlRed;"},
        {"QFrame[cls~=\"gate\"][cls~=\"red\"] > QLabel", "color:@VlRed;"},
        {"QFrame[cls~=\"gate\"][cls~=\"grey\"]", "background:@VlSurface2; border-color:@VlBorder;"},
        {"QFrame[cls~=\"gate\"][cls~=\"grey\"] > QLabel", "color:@VlInkMuted;"},
        // Buttons.
        {"QPushButton, QToolButton",
         "min-height:30px; padding:0px 14px; border-radius:8px; background:@VlSurface; border:1px solid @VlBorder; "
         "font-weight:500; color:@VlInk;"},
        {"QPushButton:hover, QToolButton:hover", "background:@VlSurface2;"},
        {"QPushButton:disabled, QToolButton:disabled", "color:@VlInkMuted;"},
        {"QPushButton[cls~=\"sm\"], QToolButton[cls~=\"sm\"]",
         "min-height:26px; max-height:26px; padding:0px 10px; font-size:13px;"},
        {"QPushButton[cls~=\"quiet\"], QToolButton[cls~=\"quiet\"]", "background:transparent; border-color:transparent;"},
        {"QPushButton[cls~=\"quiet\"]:hover, QToolButton[cls~=\"quiet\"]:hover", "background:@VlSurface2;"},
        {"QPushButton[cls~=\"on\"], QToolButton[cls~=\"on\"]", "background:@VlAccentTint; border-color:@VlAccent;"},
        // A minimum height wins over a fixed one, so "primary sm" is 44 high.
        {"QPushButton[cls~=\"primary\"], QToolButton[cls~=\"primary\"]",
         "min-height:42px; max-height:10000px; padding:0px 20px; font-weight:600; background:@VlAccent; "
         "border-color:@VlAccent; color:@VlOnAccent;"},
        {"QPushButton[cls~=\"primary\"] QLabel, QToolButton[cls~=\"primary\"] QLabel",
         "color:@VlOnAccent; font-weight:600; background:transparent;"},
        {"QPushButton[cls~=\"primary\"]:hover, QToolButton[cls~=\"primary\"]:hover",
         "background:@VlAccentHover; border-color:@VlAccentHover; color:@VlOnAccent;"},
        {"QPushButton[cls~=\"primary\"]:disabled, QToolButton[cls~=\"primary\"]:disabled",
         "background:@VlSurface2; border-color:@VlBorder; color:@VlInkMuted;"},
        // A state on an ancestor does not hold in this sheet's selectors, but a
        // disabled button's labels are disabled themselves.
        {"QPushButton[cls~=\"primary\"] QLabel:disabled", "color:@VlInkMuted;"},
        {"QPushButton[cls~=\"danger\"], QPushButton[cls~=\"danger\"] QLabel", "color:@VlRed;"},
        // Cards and chips.
        {"QFrame[cls~=\"card\"]", "background:@VlSurface; border:1px solid @VlBorder; border-radius:8px;"},
        {"QFrame[cls~=\"card\"][cls~=\"sel\"]", "border:2px solid @VlAccent;"},
        {"QFrame[cls~=\"card\"][cls~=\"selTint\"]", "background:@VlAccentTint;"},
        {"QFrame[cls~=\"chip\"]",
         "background:@VlSurface; border:1px solid @VlBorder; border-radius:14px; padding:3px 10px; min-height:20px; "
         "max-height:20px;"},
        {"QFrame[cls~=\"chip\"][cls~=\"sel\"]", "background:@VlAccentTint; border-color:@VlAccent;"},
        // Workflow views: frame thumbnails of the person rows, drop targets,
        // number badges, the eye-distance badge and the not-a-person row.
        {"QFrame[cls~=\"thumb\"]", "border:1px solid @VlBorder; border-radius:6px; background:@VlSurface;"},
        {"QFrame[cls~=\"thumb\"][cls~=\"low\"]", "border:2px dashed @VlYellow;"},
        {"QFrame[cls~=\"thumb\"][cls~=\"picked\"]", "border:2px solid @VlAccent; background:@VlAccentTint;"},
        {"QFrame[cls~=\"row\"][cls~=\"drop\"]", "border:2px solid @VlAccent;"},
        {"QFrame[cls~=\"panel\"][cls~=\"alt\"]", "background:@VlSurface2;"},
        {"QFrame[cls~=\"badge\"]", "background:@VlAccent; border:none; border-radius:13px;"},
        {"QFrame[cls~=\"badge\"] > QLabel", "color:@VlOnAccent; font-weight:600; background:transparent;"},
        {"QFrame[cls~=\"iod\"]", "background:rgba(0,0,0,153); border:none; border-radius:4px;"},
        {"QFrame[cls~=\"iod\"] > QLabel", "color:white; font-size:11px; background:transparent;"},
        {"QFrame[cls~=\"sourcebox\"]", "background:@VlAccentTint; border-color:@VlAccent;"},
        {"QFrame[cls~=\"canvas\"]", "background:@VlCanvas; border:none;"},
        {"QLabel[cls~=\"note\"]", "color:@VlRed; font-size:11px;"},
        // The step strip's number discs.
        {"QFrame[cls~=\"stepn\"]",
         "min-width:18px; max-width:18px; min-height:18px; max-height:18px; border-radius:11px; border:2px solid "
         "@VlBorder; background:transparent;"},
        {"QFrame[cls~=\"stepn\"] > QLabel", "font-size:12px; font-weight:600; color:@VlInkMuted; background:transparent;"},
        {"QFrame[cls~=\"stepn\"][cls~=\"cur\"]", "background:@VlAccent; border-color:@VlAccent;"},
        {"QFrame[cls~=\"stepn\"][cls~=\"cur\"] > QLabel", "color:@VlOnAccent;"},
        {"QFrame[cls~=\"stepn\"][cls~=\"done\"]", "background:@VlGreenTint; border-color:@VlGreen;"},
        {"QFrame[cls~=\"stepn\"][cls~=\"done\"] > QLabel", "color:@VlGreen;"},
        {"QLabel[cls~=\"steptitle\"]", "font-weight:500; color:@VlInkMuted;"},
        {"QLabel[cls~=\"steptitle\"][cls~=\"cur\"]", "color:@VlAccent;"},
        {"QLabel[cls~=\"steptitle\"][cls~=\"done\"]", "color:@VlInk;"},
        {"QFrame[cls~=\"underline\"]", "background:@VlAccent; border:none;"},
        // The main window's message bars and hint box.
        {"QFrame[cls~=\"banner\"]", "background:@VlAccentTint; border:0px solid @VlAccent; border-bottom-width:1px;"},
        {"QFrame[cls~=\"errbar\"]", "background:@VlRedTint; border:0px solid @VlRed; border-bottom-width:1px;"},
        {"QLabel[cls~=\"errtext\"]", "color:@VlRed; background:transparent;"},
        {"QLabel[cls~=\"accentText\"]", "color:@VlAccent;"},
        {"QFrame[cls~=\"hint\"]", "background:@VlSurface2; border:none; border-radius:8px;"},
        // Menus, text boxes, progress.
        {"QMenuBar", "background:@VlSurface; border-bottom:1px solid @VlBorder;"},
        {"QMenuBar::item", "font-size:13px; padding:5px 8px; background:transparent; color:@VlInk;"},
        {"QMenuBar::item:selected", "background:@VlSurface2;"},
        {"QMenu", "background:@VlSurface; border:1px solid @VlBorder; color:@VlInk; font-size:13px;"},
        {"QMenu::item", "padding:4px 24px 4px 12px;"},
        {"QMenu::item:selected", "background:@VlAccentTint;"},
        {"QMenu::item:disabled", "color:@VlInkMuted;"},
        {"QMenu::separator", "height:1px; background:@VlBorder; margin:4px 6px;"},
        {"QLineEdit, QPlainTextEdit, QSpinBox, QDoubleSpinBox, QComboBox",
         "border-radius:4px; min-height:30px; border:1px solid @VlBorder; background:@VlSurface; color:@VlInk; "
         "padding:0px 6px;"},
        {"QComboBox QAbstractItemView", "background:@VlSurface; color:@VlInk; selection-background-color:@VlAccentTint;"},
        {"QListWidget", "background:transparent; border:none; font-size:14px;"},
        {"QListWidget::item", "padding:8px 10px; border-radius:6px;"},
        {"QListWidget::item:selected", "background:@VlAccentTint; color:@VlInk;"},
        {"QScrollArea, QScrollArea > QWidget > QWidget", "background:transparent; border:none;"},
        {"QCheckBox", "spacing:8px;"},
        {"QTabWidget::pane", "border:none;"},
        {"QTabBar::tab",
         "padding:2px 9px; min-height:34px; font-size:13px; color:@VlInkMuted; background:transparent; border:none; "
         "border-bottom:2px solid transparent;"},
        {"QTabBar::tab:selected", "color:@VlInk; border-bottom-color:@VlAccent;"},
        {"QProgressBar", "border:none; background:@VlSurface2; max-height:4px;"},
        {"QProgressBar::chunk", "background:@VlAccent;"},
    };
    return rules;
}

}  // namespace

QString StyleSheetFor(const Palette& colors) {
    QString sheet;
    for (const auto& [selector, setters] : Rules()) {
        QString body = QString::fromUtf8(setters);
        body.replace(QStringLiteral("@NumFamily"), NumberFontFamily());
        for (int i = ThemeKeyCount - 1; i >= 0; --i) {
            // From the last key down: a key whose name extends another's ("VlAccentTint",
            // "VlSurface2") comes after it in the table, so it is replaced first.
            const auto key = static_cast<ThemeKey>(i);
            body.replace(QLatin1Char('@') + Palette::KeyName(key), Rgba(colors[key]));
        }
        sheet += QString::fromUtf8(selector) + QStringLiteral(" { ") + body + QStringLiteral(" }\n");
    }
    return sheet;
}

QString NumberFontFamily() {
    // Asked each time: the copy is loaded by the application object, which may
    // come after a first sheet was built.
    return QFontDatabase::families().contains(QStringLiteral("Inter Num")) ? QStringLiteral("Inter Num")
                                                                           : QStringLiteral("Inter");
}

}  // namespace velmaro::ui
