/*
 * Checks the way from a theme choice to coloured pixels: a text becomes a request, the request and
 * the desktop's own variant select a palette, and the palette fills the style sheet that widgets
 * are drawn with. The tests without a fixture compare plain values. Those on StyleSheetTest build
 * a widget, draw it to an image and compare single pixels, fonts or sizes with the palette of the
 * active variant. Many sample points are fixed offsets, so the sizes set just before a drawing
 * belong to the check. Tests that loop over both variants set the request first, because the
 * expected colours are looked up in the current theme at the moment of the comparison.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>
#include <limits>

#include "app/controls/Classes.h"
#include "app/controls/DoubleSlider.h"
#include "app/controls/Ui.h"
#include "app/styles/Levels.h"
#include "app/styles/StyleSheet.h"
#include "app/views/ViewKit.h"
#include "desktop/DesktopFixture.h"

namespace velmaro::ui {
namespace {

using testing::DesktopTest;
using testing::Drawn;
using testing::Near;

// The match is exact and case-sensitive: "Dark" and "LIGHT" do not count. Everything else, an
// empty or absent text included, falls back to System instead of being an error.
TEST(ThemeChoiceTest, OnlyExactDarkAndLightPickAVariant) {
    const struct {
        std::optional<std::string> text;
        ThemeRequest expected;
    } cases[] = {{"dark", ThemeRequest::Dark},        {"light", ThemeRequest::Light}, {"Dark", ThemeRequest::System},
                 {"LIGHT", ThemeRequest::System},     {"", ThemeRequest::System},     {"system", ThemeRequest::System},
                 {std::nullopt, ThemeRequest::System}};
    for (const auto& c : cases)
        EXPECT_EQ(ThemeRequestOf(c.text), c.expected) << c.text.value_or("<none>");
}

TEST(ThemeChoiceTest, TheCommandLineWinsEvenWhenEmpty) {
    // The first argument wins as soon as it holds a value, and an empty string is a value. So ""
    // before "dark" yields "", which then reads as System and not as Dark. Only std::nullopt lets
    // the second argument through.
    EXPECT_EQ(ThemeTextOf(std::string("dark"), std::string("light")), "dark");
    EXPECT_EQ(ThemeTextOf(std::string(""), std::string("dark")), "");
    EXPECT_EQ(ThemeRequestOf(ThemeTextOf(std::string(""), std::string("dark"))), ThemeRequest::System);
    EXPECT_EQ(ThemeTextOf(std::nullopt, std::string("dark")), "dark");
    EXPECT_EQ(ThemeTextOf(std::nullopt, std::nullopt), std::nullopt);
}

TEST(ThemeChoiceTest, TheSystemVariantIsFollowedOnlyWhileTheRequestIsSystem) {
    Theme theme;
    int changes = 0;
    QObject::connect(&theme, &Theme::Changed, [&] { ++changes; });
    theme.SetSystemDark(true);
    EXPECT_TRUE(theme.IsDark());
    theme.SetRequest(ThemeRequest::Light);
    // Both calls change the desktop's variant while the request is Light, so neither may emit
    // Changed. Ending on true also proves that IsDark follows the request and not the last desktop
    // setting.
    theme.SetSystemDark(false);
    theme.SetSystemDark(true);
    EXPECT_FALSE(theme.IsDark());
    EXPECT_EQ(changes, 2);  // dark by the desktop, then light by request; nothing while fixed
}

TEST(PaletteTest, GuideLinesKeepTheirAlphaInBothVariants) {
    for (ThemeVariant variant : {ThemeVariant::Light, ThemeVariant::Dark}) {
        const Palette& colors = Palette::Of(variant);
        EXPECT_EQ(colors[ThemeKey::Guide].alpha(), 0xCC);
        // QColor's comparison includes alpha, so the guide colour must be made opaque before it
        // can equal the accent.
        QColor opaqueGuide = colors[ThemeKey::Guide];
        opaqueGuide.setAlpha(255);
        EXPECT_EQ(opaqueGuide, colors[ThemeKey::Accent]);
        // Find looks a colour up by its name in the sheet and gives the same value as the key. An
        // unknown name gives std::nullopt, so the caller can tell it from a real colour.
        EXPECT_EQ(colors.Find(u"SystemAccentColor"), colors[ThemeKey::Accent]);
        EXPECT_EQ(colors.Find(u"VlRedTintBrush"), colors[ThemeKey::RedTint]);
        EXPECT_EQ(colors.Find(u"VlNothing"), std::nullopt);
    }
    EXPECT_EQ(Palette::Of(ThemeVariant::Light)[ThemeKey::Guide], QColor(0x1F, 0x3F, 0xA6, 0xCC));
    EXPECT_EQ(Palette::Of(ThemeVariant::Dark)[ThemeKey::Guide], QColor(0x8F, 0xA8, 0xFF, 0xCC));
}

// The lower bound belongs to the better level: 85 is green and 84.99 yellow, 60 is yellow and
// 59.99 red. Comparisons with NaN are false, so a missing score must end at red and never look
// good.
TEST(LevelsTest, ScoresMapToLevelsAtTheirThresholds) {
    const struct {
        double score;
        const char* level;
    } cases[] = {{100, "green"},
                 {85, "green"},
                 {84.99, "yellow"},
                 {60, "yellow"},
                 {59.99, "red"},
                 {-5, "red"},
                 {std::numeric_limits<double>::quiet_NaN(), "red"}};
    for (const auto& c : cases)
        EXPECT_EQ(Lv::OfScore(c.score), QString::fromLatin1(c.level)) << c.score;
    EXPECT_EQ(Conv::EnabledToOpacity(true), 1.0);
    EXPECT_EQ(Conv::EnabledToOpacity(false), 0.45);
}

TEST(LevelsTest, BrushesComeFromTheCurrentThemeOrAreMidGreyWithoutOne) {
    {
        // Lv::Brush takes no theme argument and reads the current one, which is this local object
        // while the block lasts. The block ends its life before the check without a theme below.
        Theme theme;
        theme.SetRequest(ThemeRequest::Dark);
        const Palette& dark = Palette::Of(ThemeVariant::Dark);
        EXPECT_EQ(Lv::Brush("green"), dark[ThemeKey::Green]);
        EXPECT_EQ(Lv::Brush("yellow"), dark[ThemeKey::Yellow]);
        EXPECT_EQ(Lv::Brush("red"), dark[ThemeKey::Red]);
        EXPECT_EQ(Lv::Brush("accent"), dark[ThemeKey::Accent]);
        // Level names are case-sensitive too, so "Green" is as unknown as "xyz". An unknown level
        // gets the muted ink, whereas a resource name that does not exist gives mid grey.
        for (const char* other : {"grey", "xyz", "", "Green"})
            EXPECT_EQ(Lv::Brush(other), dark[ThemeKey::InkMuted]) << other;
        EXPECT_EQ(Lv::Res("VlMissingBrush"), QColor(0x80, 0x80, 0x80));
    }
    // Some other theme may still be current in this process, so the fallback is checked only when
    // there is none.
    if (Theme::Current() == nullptr) {
        EXPECT_EQ(Lv::Brush("green"), QColor(0x80, 0x80, 0x80));
    }
}

// A widget with classes on the window background, drawn under the active theme.
class StyleSheetTest : public DesktopTest {
protected:
    // Looks the colour up at the time of the call, so after SetRequest it already answers for the
    // new variant.
    QColor Key(ThemeKey key) const { return app_.CurrentTheme()[key]; }
};

// Counters and sizes must not jitter while their digits change: "num" texts
// use the copy of Inter whose digits share one width, in every weight the
// sheet asks for, while Inter itself keeps its proportional digits.
TEST_F(StyleSheetTest, NumberTextsHaveDigitsOfOneWidthInEveryWeight) {
    ASSERT_EQ(NumberFontFamily(), QStringLiteral("Inter Num"));
    // Returns the advances of the digits 0 to 9 in that order, so the index is the digit: element
    // 1 is the width of "1". Family and weight are the only things that differ between calls, as
    // the pixel size is fixed.
    const auto widths = [](const QString& family, int weight) {
        QFont font(family);
        font.setPixelSize(14);
        font.setWeight(static_cast<QFont::Weight>(weight));
        const QFontMetricsF metrics(font);
        QList<double> out;
        for (char digit = '0'; digit <= '9'; ++digit)
            out << metrics.horizontalAdvance(QChar(digit));
        return out;
    };
    for (int weight : {400, 500, 600, 700}) {
        SCOPED_TRACE(weight);
        const QList<double> tabular = widths(QStringLiteral("Inter Num"), weight);
        for (double w : tabular)
            EXPECT_DOUBLE_EQ(w, tabular[0]);
        const QList<double> proportional = widths(QStringLiteral("Inter"), weight);
        // Proves that the two families really differ. If one stood in for the other, either this
        // check or the one for equal widths would fail.
        EXPECT_LT(proportional[1], proportional[0]) << "Inter's own 1 is narrower than its 0";
    }
    EXPECT_GE(QFontDatabase::styles(QStringLiteral("Inter Num")).size(), 4);
    QLabel* label = Ui::T("12:05", "num");
    // The sheet's font reaches a widget when it is polished, which normally happens on first show.
    // This label is never shown, so without the call its font would still be the default one.
    label->ensurePolished();
    // QFontInfo tells which family was matched in the end, while QFont would only repeat the name
    // that was asked for.
    EXPECT_EQ(QFontInfo(label->font()).family(), QStringLiteral("Inter Num"));
    const QFontMetricsF metrics(label->font());
    EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QStringLiteral("1111")),
                     metrics.horizontalAdvance(QStringLiteral("0000")));
    delete label;
}

TEST_F(StyleSheetTest, ADisabledPrimaryButtonIsSurfaceTwoNotAFadedAccent) {
    for (ThemeRequest variant : {ThemeRequest::Light, ThemeRequest::Dark}) {
        app_.CurrentTheme().SetRequest(variant);
        QPushButton* button = Ui::B("Baskıya geç", {}, "primary");
        button->setEnabled(false);
        button->resize(160, 44);
        const QImage image = Drawn(button);
        // The point is 8 px from the left edge and half of the 44 px down, so it lies in the
        // button's fill, beside the centred text. The same point is read again once the button is
        // enabled.
        EXPECT_TRUE(Near(image.pixelColor(8, 22), Key(ThemeKey::Surface2)))
            << image.pixelColor(8, 22).name().toStdString();
        button->setEnabled(true);
        const QImage enabled = Drawn(button);
        EXPECT_TRUE(Near(enabled.pixelColor(8, 22), Key(ThemeKey::Accent)));
        delete button;
    }
}

TEST_F(StyleSheetTest, HeightsOfButtonsFollowTheirClasses) {
    const struct {
        const char* classes;
        // Primary sets the height even when combined with "sm": 44, not 28. "quiet" leaves the 28
        // of "sm" as it is.
        int height;
    } cases[] = {{"", 32}, {"sm", 28}, {"primary", 44}, {"primary sm", 44}, {"sm quiet", 28}};
    for (const auto& c : cases) {
        QPushButton* button = Ui::B("Tamam", {}, c.classes);
        button->ensurePolished();
        // The size hint takes in the sheet's height only after polishing, so these two calls must
        // keep their order.
        button->adjustSize();
        EXPECT_EQ(button->height(), c.height) << c.classes;
        delete button;
    }
}

TEST_F(StyleSheetTest, AKeyCapInsideAPrimaryButtonIsTranslucentWhite) {
    QPushButton* primary = Ui::B("Klasör aç…", {}, "primary", "Ctrl+O");
    QPushButton* plain = Ui::B("Arşiv", {}, "sm", "Ctrl+F");
    for (QPushButton* button : {primary, plain}) {
        button->adjustSize();
        QFrame* cap = testing::KeyCapOf(button);
        ASSERT_NE(cap, nullptr);
        ASSERT_TRUE(HasClass(cap, "kbd"));
        const QImage image = Drawn(button);
        // The cap's geometry is relative to its parent, which makes this a point of the button's
        // image as long as the cap is a direct child of the button. Two pixels from the cap's left
        // edge lies before its letters.
        const QPoint inside = cap->geometry().topLeft() + QPoint(2, cap->height() / 2);
        const QColor fill = image.pixelColor(inside);
        if (button == primary) {
            const QColor accent = Key(ThemeKey::Accent);  // 20 % white over the accent
            // 0x33 of 255 is one fifth. For the light accent's red, 0x1F = 31, this gives 31 + 224
            // * 51 / 255 = 31 + 44 = 75; the integer division cuts the fraction, which the
            // tolerance of 4 absorbs.
            const auto blend = [](int c) { return c + (255 - c) * 0x33 / 255; };
            EXPECT_TRUE(Near(fill, QColor(blend(accent.red()), blend(accent.green()), blend(accent.blue())), 4))
                << fill.name().toStdString();
        } else {
            EXPECT_TRUE(Near(fill, Key(ThemeKey::Surface2))) << fill.name().toStdString();
        }
    }
    delete primary;
    delete plain;
}

TEST_F(StyleSheetTest, TextsInsideAPrimaryButtonAreOnAccentUntilItIsDisabled) {
    for (ThemeRequest variant : {ThemeRequest::Light, ThemeRequest::Dark}) {
        app_.CurrentTheme().SetRequest(variant);
        QPushButton* button = Ui::B("Klasör aç…", {}, "primary", "Ctrl+O");
        button->ensurePolished();
        for (QLabel* label : button->findChildren<QLabel*>()) {
            // The labels are widgets of their own, so polishing the button does not settle their
            // colours; each needs its own polish before its palette is read.
            label->ensurePolished();
            EXPECT_EQ(label->palette().color(QPalette::WindowText), Key(ThemeKey::OnAccent))
                << label->text().toStdString();
        }
        // Disabling a widget disables its children as well, so the labels change state with the
        // button and have to lose the on-accent colour.
        button->setEnabled(false);
        QLabel* text = button->findChildren<QLabel*>().first();
        text->ensurePolished();
        EXPECT_EQ(text->palette().color(QPalette::WindowText), Key(ThemeKey::InkMuted));
        delete button;
    }
}

TEST_F(StyleSheetTest, GatesTakeTheirLevelsColoursAndNoFillWithoutALevel) {
    QWidget host;
    host.setAttribute(Qt::WA_StyledBackground);
    host.setObjectName("host");
    // A fixed colour outside the theme makes "no fill" visible: where the bare gate paints
    // nothing, #102030 shows through.
    host.setStyleSheet("QWidget#host { background:#102030; }");
    auto* row = new QHBoxLayout(&host);
    QFrame* bare = Ui::Gate("—", "");
    QFrame* red = Ui::Gate("KIRMIZI", "red");
    // The layout gives both gates to the host as children, so they go with it and are not deleted
    // by hand.
    row->addWidget(bare);
    row->addWidget(red);
    host.resize(300, 40);
    const QImage image = Drawn(&host);
    // Goes from the centre to 4 px before the right edge, beside the dash in the middle, so that
    // the gate's ground is read and not its text.
    const QPoint bareInside = bare->geometry().center() + QPoint(bare->width() / 2 - 4, 0);
    EXPECT_TRUE(Near(image.pixelColor(bareInside), QColor("#102030")));
    const QPoint redInside = red->geometry().topLeft() + QPoint(5, red->height() / 2);
    EXPECT_TRUE(Near(image.pixelColor(redInside), Key(ThemeKey::RedTint)));
    EXPECT_EQ(red->height(), 20);
}

TEST_F(StyleSheetTest, ChangingTheVariantRecoloursAtOnce) {
    QFrame* panel = Ui::Panel(new QLabel("x"));
    panel->resize(80, 40);
    EXPECT_TRUE(Near(Drawn(panel).pixelColor(40, 20), Palette::Of(ThemeVariant::Light)[ThemeKey::Surface]));
    // The panel is neither rebuilt nor polished by hand between the two drawings; the request
    // alone has to bring the new sheet to a widget that already exists.
    app_.CurrentTheme().SetRequest(ThemeRequest::Dark);
    EXPECT_TRUE(Near(Drawn(panel).pixelColor(40, 20), Palette::Of(ThemeVariant::Dark)[ThemeKey::Surface]));
    delete panel;
}

// What the standard style would draw in its own light colours takes the
// variant's: scroll bars, the boxes' arrows, check boxes, the highlight.
TEST_F(StyleSheetTest, ScrollBarsArrowsAndCheckBoxesTakeTheVariantsColours) {
    for (ThemeRequest variant : {ThemeRequest::Light, ThemeRequest::Dark}) {
        app_.CurrentTheme().SetRequest(variant);
        SCOPED_TRACE(variant == ThemeRequest::Dark ? "dark" : "light");
        EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), Key(ThemeKey::Accent));

        QScrollArea scroller;
        auto* tall = new QWidget;
        // The content is ten times as high as the scroller, so there is something to scroll and
        // the bar has both a handle and free groove. The scroll area owns the widget from
        // setWidget on.
        tall->setFixedSize(100, 1000);
        scroller.setWidget(tall);
        scroller.resize(200, 100);
        scroller.show();
        // The bar's range is set when the area is laid out, so the events have to run before it is
        // drawn.
        QApplication::processEvents();
        QScrollBar* bar = scroller.verticalScrollBar();
        const QImage track = Drawn(bar);
        // At value 0 the handle lies at the top: 10 px down hits the handle, and 3 px above the
        // bottom is bare groove.
        const QColor groove = track.pixelColor(bar->width() / 2, bar->height() - 3);
        const QColor handle = track.pixelColor(bar->width() / 2, 10);
        EXPECT_TRUE(Near(groove, Key(ThemeKey::Surface))) << groove.name().toStdString();
        EXPECT_TRUE(Near(handle, Key(ThemeKey::Border))) << handle.name().toStdString();

        QComboBox box;
        box.addItem(QStringLiteral("PDF'e kaydet"));
        box.resize(200, 32);
        const QImage boxImage = Drawn(&box);
        // The drop-down part (the last 22 px) is the box's own fill above and
        // below its arrow, which is drawn in the muted ink.
        for (int x = 200 - 22; x < 200 - 2; ++x) {
            for (int y : {6, 25})
                EXPECT_TRUE(Near(boxImage.pixelColor(x, y), Key(ThemeKey::Surface)))
                    << x << "," << y << " " << boxImage.pixelColor(x, y).name().toStdString();
        }
        // Row 16 is half of the 32 px height, where the arrow is. One matching pixel is enough,
        // and the wider tolerance of 12 allows for smoothed edges.
        bool mutedArrow = false;
        for (int x = 200 - 22; x < 200; ++x)
            mutedArrow = mutedArrow || Near(boxImage.pixelColor(x, 16), Key(ThemeKey::InkMuted), 12);
        EXPECT_TRUE(mutedArrow);

        QCheckBox check(QStringLiteral("Kesim çizgileri"));
        check.adjustSize();
        const QPoint inBox(3, check.height() / 2 - 4);  // inside the box, clear of the tick
        const QColor off = Drawn(&check).pixelColor(inBox);
        check.setChecked(true);
        const QColor on = Drawn(&check).pixelColor(inBox);
        EXPECT_TRUE(Near(off, Key(ThemeKey::Surface))) << off.name().toStdString();
        EXPECT_TRUE(Near(on, Key(ThemeKey::Accent))) << on.name().toStdString();
    }
}

// A slider's track must stand out from the panel it sits on, in both variants:
// both ends of the track, left and right of the handle, against the panel.
TEST_F(StyleSheetTest, SliderTracksStandOutFromTheirPanel) {
    for (ThemeRequest variant : {ThemeRequest::Light, ThemeRequest::Dark}) {
        app_.CurrentTheme().SetRequest(variant);
        QFrame bar;
        SetClasses(&bar, QStringLiteral("bar"));
        auto* slider = new DoubleSlider(0, 100, 1, 10);
        // Half of the range puts the handle in the middle, so 20 px from either end is track: the
        // part already passed on the left, the rest on the right.
        slider->SetValue(50);
        Column(&bar, 0, {10, 10, 10, 10})->addWidget(slider);
        bar.resize(300, 60);
        const QImage image = Drawn(&bar);
        // The layout keeps 10 px free around the slider, so (2, 2) shows nothing but the panel.
        const QColor panel = image.pixelColor(2, 2);
        const int y = slider->geometry().center().y();
        for (int x : {slider->geometry().left() + 20, slider->geometry().right() - 20}) {
            SCOPED_TRACE(::testing::Message() << (variant == ThemeRequest::Dark ? "dark " : "light ") << x);
            // A contrast of 3 is demanded and no particular colour, so the shades may change as
            // long as the track stays visible.
            EXPECT_GE(testing::ContrastRatio(image.pixelColor(x, y), panel), 3.0)
                << image.pixelColor(x, y).name().toStdString() << " on " << panel.name().toStdString();
        }
    }
}

TEST_F(StyleSheetTest, EveryThemeKeyIsReplacedByItsOwnColour) {
    const QString sheet = StyleSheetFor(Palette::Of(ThemeVariant::Light));
    // An "@" marks a theme key in the sheet's template, so one left over means a key that no
    // colour was found for.
    EXPECT_FALSE(sheet.contains('@'));
    // The tint must not be read as the accent followed by "Tint".
    EXPECT_TRUE(sheet.contains("background:rgba(228,234,251,255)"));  // VlAccentTint
    // Replacing the shorter key first would leave the accent's colour with "Tint" stuck to its
    // end, which is the text looked for here.
    EXPECT_FALSE(sheet.contains("255)Tint"));
}

}  // namespace
}  // namespace velmaro::ui
