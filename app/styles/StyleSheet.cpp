/*
 * Builds the style sheet text and the matching QPalette for one set of colours. StyleSheetFor
 * walks the rule table in order and fills in each body in three steps: PlaceImages swaps image
 * tokens for file paths, then the number font family goes in, then the theme colours. A rule whose
 * image cannot be had is left out and the rest of the sheet is still built. Nothing is kept
 * between calls except the rule table and the token pattern, so a theme change simply means
 * calling both functions again with the new colours.
 */
#include "app/styles/StyleSheet.h"

#include "app/styles/SheetImages.h"

#include <QFontDatabase>
#include <QRegularExpression>
#include <utility>
#include <vector>

namespace velmaro::ui {
namespace {

// Writes the alpha on the same 0 to 255 scale as the fixed colours in the rules, so a see-through
// key keeps its transparency: #CC1F3FA6 becomes rgba(31,63,166,204). Chaining arg works here
// because the inserted values are plain digits and cannot bring in a new % marker.
QString Rgba(const QColor& color) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

// The rules in their order; "@Key" stands for the colour under that theme key.
const std::vector<std::pair<const char*, const char*>>& Rules() {
    // Order counts: of two matching rules with equally specific selectors, the later one wins. For
    // a button marked "primary sm", the "sm" rule sets both height limits to 26px, and the later
    // "primary" rule replaces them with 42px and 10000px. Likewise "on" comes after the plain
    // :hover rule, so a switched-on button keeps its tint under the pointer. The test cls~=
    // matches one whole word of the widget's cls property, which is how a widget carries several
    // of these marks at once. Put a refinement below the rule it refines.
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
        {"QFrame[cls~=\"kbd\"] > QLabel",
         "font-size:11px; font-weight:600; color:@VlInkMuted; background:transparent;"},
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
        {"QPushButton[cls~=\"quiet\"], QToolButton[cls~=\"quiet\"]",
         "background:transparent; border-color:transparent;"},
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
        // The menu part of a primary split button: the accent fill, parted by a
        // translucent line, with an on-accent arrow.
        {"QToolButton[cls~=\"primary\"]::menu-button",
         "width:30px; border:none; border-left:1px solid rgba(255,255,255,85); border-top-right-radius:8px; "
         "border-bottom-right-radius:8px; background:transparent;"},
        {"QToolButton[cls~=\"primary\"]::menu-arrow",
         "image:url(\"@Image(down,VlOnAccent)\"); width:10px; height:6px;"},
        {"QToolButton[cls~=\"primary\"]::menu-arrow:disabled", "image:url(\"@Image(down,VlInkMuted)\");"},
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
        {"QFrame[cls~=\"stepn\"] > QLabel",
         "font-size:12px; font-weight:600; color:@VlInkMuted; background:transparent;"},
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
         "border-radius:4px; border:1px solid @VlBorder; background:@VlSurface; color:@VlInk; padding:0px 6px;"},
        // Not for the multi-line box: a sheet's minimum height replaces the one
        // a view sets, and its fixed height would be squeezed to a line or two.
        {"QLineEdit, QSpinBox, QDoubleSpinBox, QComboBox", "min-height:30px;"},
        {"QComboBox QAbstractItemView",
         "background:@VlSurface; color:@VlInk; selection-background-color:@VlAccentTint;"},
        // A styled box draws its arrow buttons in the old bevelled look unless
        // they are styled too: flat, on the box's own fill, with a muted arrow.
        {"QComboBox::drop-down",
         "subcontrol-origin:padding; subcontrol-position:center right; width:22px; border:none; "
         "background:transparent;"},
        {"QComboBox::down-arrow", "image:url(\"@Image(down,VlInkMuted)\"); width:8px; height:5px;"},
        {"QAbstractSpinBox::up-button, QAbstractSpinBox::down-button",
         "subcontrol-origin:border; width:20px; border:none; background:transparent;"},
        {"QAbstractSpinBox::up-button", "subcontrol-position:top right;"},
        {"QAbstractSpinBox::down-button", "subcontrol-position:bottom right;"},
        {"QAbstractSpinBox::up-arrow, QAbstractSpinBox::down-arrow", "width:8px; height:5px;"},
        {"QAbstractSpinBox::up-arrow", "image:url(\"@Image(up,VlInkMuted)\");"},
        {"QAbstractSpinBox::down-arrow", "image:url(\"@Image(down,VlInkMuted)\");"},
        // Check boxes and radio buttons: a surface box with a border line; on, the
        // accent with an on-accent tick or centre.
        {"QCheckBox::indicator, QRadioButton::indicator",
         "width:14px; height:14px; border:1px solid @VlBorder; background:@VlSurface;"},
        {"QCheckBox::indicator", "border-radius:4px;"},
        {"QCheckBox::indicator:checked",
         "background:@VlAccent; border-color:@VlAccent; image:url(\"@Image(check,VlOnAccent)\");"},
        {"QRadioButton::indicator", "border-radius:8px;"},
        {"QRadioButton::indicator:checked",
         "width:6px; height:6px; border:5px solid @VlAccent; background:@VlOnAccent;"},
        // A radio button holding a title and lines under it ("block") marks the title line.
        {"QRadioButton[cls~=\"block\"]::indicator", "subcontrol-position:left top; margin-top:2px;"},
        {"QCheckBox::indicator:disabled, QRadioButton::indicator:disabled", "background:@VlSurface2;"},
        {"QCheckBox::indicator:checked:disabled", "background:@VlInkMuted; border-color:@VlInkMuted;"},
        // Sliders: the track in the muted ink, which stands out from every panel, the
        // part up to the handle in the accent.
        {"QSlider::groove:horizontal", "height:4px; border-radius:2px; background:@VlInkMuted;"},
        {"QSlider::sub-page:horizontal", "border-radius:2px; background:@VlAccent;"},
        {"QSlider::handle:horizontal",
         "width:14px; margin:-6px 0px; border-radius:8px; background:@VlSurface; border:2px solid @VlAccent;"},
        // Scroll bars: a slim handle in the border colour on a surface track, no arrows.
        {"QScrollBar", "background:@VlSurface; border:none; margin:0px;"},
        {"QScrollBar:vertical", "width:10px;"},
        {"QScrollBar:horizontal", "height:10px;"},
        {"QScrollBar::handle", "background:@VlBorder; border-radius:3px; margin:2px;"},
        {"QScrollBar::handle:vertical", "min-height:28px;"},
        {"QScrollBar::handle:horizontal", "min-width:28px;"},
        {"QScrollBar::handle:hover, QScrollBar::handle:pressed", "background:@VlInkMuted;"},
        {"QScrollBar::add-line, QScrollBar::sub-line", "width:0px; height:0px; border:none; background:transparent;"},
        {"QScrollBar::add-page, QScrollBar::sub-page", "background:transparent;"},
        {"QListWidget", "background:transparent; border:none; font-size:14px; outline:none;"},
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
    // Widths and heights in the table leave out border and padding, so change them together. A
    // level badge is 18px plus two 1px borders, 20px in all, and its 10px radius is half of that.
    // A radio button measures 14+1+1 when off and 6+5+5 when on, 16px both times, so it does not
    // jump when clicked. The slider handle gets its height from the 4px groove and the -6px
    // margins above and below: 4+6+6 gives 16px, rounded by a radius of 8px.
    return rules;
}

// "@Image(shape,Key)" names the painted mark of that shape in that key's colour.
bool PlaceImages(QString& body, const Palette& colors, const QString& imageFolder) {
    // Only these three shapes are recognised; a token with another shape would not match and would
    // stay in the body as text. A new mark therefore needs its word here, a branch in the choice
    // of the mark below, and its outline, size and name where the marks are painted.
    static const QRegularExpression token(QStringLiteral("@Image\\((down|up|check),(Vl\\w+)\\)"));
    // The search starts afresh on the changed body after each replacement, because a path differs
    // in length from its token and older positions would no longer fit. The loop ends when no
    // token is left, so a body without one is returned unchanged and counts as a success, even
    // with no image folder.
    for (QRegularExpressionMatch found = token.match(body); found.hasMatch(); found = token.match(body)) {
        const QString shape = found.captured(1);
        // The pattern lets through just "up", "check" and "down", so the last branch stands for
        // "down".
        const SheetMark mark = shape == u"up" ? SheetMark::Up : shape == u"check" ? SheetMark::Check : SheetMark::Down;
        // An empty folder has to be caught here: the file name is joined as folder, slash, name,
        // so it would otherwise point to the root of the file system. With the light colours,
        // "@Image(down,VlInkMuted)" looks up #5A6075 and yields "down-5a6075.png" inside the
        // folder. A key that the palette does not know gives a grey mark instead of a failure.
        const QString file = imageFolder.isEmpty()
                                 ? QString()
                                 : SheetImage(imageFolder, mark, colors.Find(found.captured(2)).value_or(Qt::gray));
        // The body may already have some of its tokens replaced at this point, so the caller must
        // discard it when the result is false.
        if (file.isEmpty()) return false;
        body.replace(found.capturedStart(), found.capturedLength(), file);
    }
    return true;
}

}  // namespace

// Takes one rule at a time and works on a copy of its body, so the table keeps its tokens for the
// next theme. With the light palette, the "accentText" rule turns from "color:@VlAccent;" into
// "color:rgba(31,63,166,255);". The finished sheet holds paths into imageFolder rather than the
// pictures themselves, so the folder must live as long as the sheet is in use; App keeps it as a
// member for that reason.
QString StyleSheetFor(const Palette& colors, const QString& imageFolder) {
    QString sheet;
    for (const auto& [selector, setters] : Rules()) {
        QString body = QString::fromUtf8(setters);
        // The rule is dropped whole, so neither a leftover token nor an empty url reaches the
        // sheet. Its other setters go with it, while the other rules that match the same widget
        // still apply.
        if (!PlaceImages(body, colors, imageFolder)) continue;
        // This token is not a theme key, so the colour loop below would leave it alone. The rule
        // puts it in quotes because the family name can contain a space.
        body.replace(QStringLiteral("@NumFamily"), NumberFontFamily());
        // Counting upwards would break the longer names: "@VlAccent" (7) would be replaced inside
        // "@VlAccentTint" (10) and leave "rgba(31,63,166,255)Tint". A new key whose name begins
        // with the whole name of another must therefore get the higher position in ThemeKey.
        for (int i = ThemeKeyCount - 1; i >= 0; --i) {
            // From the last key down: a key whose name extends another's ("VlAccentTint",
            // "VlSurface2") comes after it in the table, so it is replaced first.
            const auto key = static_cast<ThemeKey>(i);
            // Replaces every use of the key in the body, such as a fill and a border in the same
            // colour. The at sign is part of the search text, which keeps "@VlOnAccent" apart from
            // "@VlAccent". The inserted colour contains no at sign, so later rounds cannot touch
            // it. A misspelt key matches nothing and stays in the sheet as it was written.
            body.replace(QLatin1Char('@') + Palette::KeyName(key), Rgba(colors[key]));
        }
        // The selector is copied as it stands: tokens are filled in for bodies only.
        sheet += QString::fromUtf8(selector) + QStringLiteral(" { ") + body + QStringLiteral(" }\n");
    }
    return sheet;
}

// Gives the same colours to whatever is painted from QPalette roles instead of from the sheet. App
// sets both from the same Palette in one go, so a colour moved to another key in the rules may
// need the same move here to keep the two alike.
QPalette ToolkitPaletteFor(const Palette& colors) {
    QPalette palette;
    // Setting a colour without naming a group sets it for the active, inactive and disabled states
    // at once. The roles given below thus look the same in all three until the loop at the end
    // changes some of them for disabled widgets.
    const auto set = [&](QPalette::ColorRole role, ThemeKey key) { palette.setColor(role, colors[key]); };
    set(QPalette::Window, ThemeKey::Bg);
    set(QPalette::WindowText, ThemeKey::Ink);
    set(QPalette::Base, ThemeKey::Surface);
    set(QPalette::AlternateBase, ThemeKey::Surface2);
    set(QPalette::ToolTipBase, ThemeKey::Surface);
    set(QPalette::ToolTipText, ThemeKey::Ink);
    set(QPalette::PlaceholderText, ThemeKey::InkMuted);
    set(QPalette::Text, ThemeKey::Ink);
    set(QPalette::Button, ThemeKey::Surface);
    set(QPalette::ButtonText, ThemeKey::Ink);
    set(QPalette::BrightText, ThemeKey::OnAccent);
    set(QPalette::Light, ThemeKey::Surface2);
    set(QPalette::Midlight, ThemeKey::Surface2);
    set(QPalette::Mid, ThemeKey::Border);
    set(QPalette::Dark, ThemeKey::Border);
    set(QPalette::Shadow, ThemeKey::Border);
    set(QPalette::Highlight, ThemeKey::Accent);
    set(QPalette::HighlightedText, ThemeKey::OnAccent);
    set(QPalette::Link, ThemeKey::Accent);
    set(QPalette::LinkVisited, ThemeKey::Accent);
    // Has to come after the calls above, which would otherwise overwrite the disabled colours
    // again. In the light variant, disabled text changes from #161A28 to #5A6075, while active and
    // inactive text keep the full ink. Placeholder text needs no entry here, as it has the muted
    // ink in every state.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, colors[ThemeKey::InkMuted]);
    return palette;
}

// The answer depends on which fonts are registered at the time of the call, and a sheet that is
// already built keeps the family it was given. If the number font is loaded later, the sheet has
// to be built again to use it. Falling back to Inter keeps numbers in the same face as the rest of
// the interface, as App makes that the general font.
QString NumberFontFamily() {
    // Asked each time: the copy is loaded by the application object, which may
    // come after a first sheet was built.
    return QFontDatabase::families().contains(QStringLiteral("Inter Num")) ? QStringLiteral("Inter Num")
                                                                           : QStringLiteral("Inter");
}

}  // namespace velmaro::ui
