// The edit canvas on its own: fitting and master coordinates, the three
// pointer gestures turned into edits, and what it draws in both themes.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "app/controls/EditCanvas.h"
#include "desktop/DesktopFixture.h"

namespace velmaro::ui {
namespace {

using app::EditMode;
using testing::Drawn;
using testing::Near;

QImage Preview(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(QColor(200, 170, 150));
    return image;
}

class EditCanvasTest : public testing::DesktopTest {
protected:
    // A 400 x 400 canvas over a 400 x 400 preview of an 800 pixel master: scale 0.5.
    EditCanvasTest() {
        canvas_.resize(400, 400);
        canvas_.SetSource(Preview(400, 400));
        canvas_.SetMasterWidth(800);
        canvas_.show();
    }
    std::vector<float> StrokeOf(const QSignalSpy& spy, int i = 0) {
        return spy.at(i).at(0).value<std::vector<float>>();
    }
    EditCanvas canvas_;
};

TEST_F(EditCanvasTest, FitsThePreviewAndMapsToMasterPixelsWithoutClamping) {
    const struct {
        QSize canvas;
        QRectF rect;
        double scale;
    } cases[] = {{{800, 600}, {175, 0, 450, 600}, 450.0 / 2400},   // bars left and right
                 {{600, 1000}, {0, 100, 600, 800}, 600.0 / 2400},  // bars above and below
                 {{300, 400}, {0, 0, 300, 400}, 300.0 / 2400}};
    for (const auto& c : cases) {
        EditCanvas canvas;
        canvas.resize(c.canvas);
        canvas.SetSource(Preview(600, 800));
        canvas.SetMasterWidth(2400);
        EXPECT_EQ(canvas.ImageRect(), c.rect);
        EXPECT_DOUBLE_EQ(canvas.Scale(), c.scale);
    }
    EditCanvas wide;
    wide.resize(800, 600);
    wide.SetSource(Preview(600, 800));
    wide.SetMasterWidth(2400);
    const QPointF inBar = wide.ToMaster({10, 300});
    EXPECT_LT(inBar.x(), 0);  // beside the image: outside the master, passed on as it is
    EXPECT_DOUBLE_EQ(inBar.y(), 1600);
    EXPECT_DOUBLE_EQ(wide.ViewY(1600), 300);
    wide.SetMasterWidth(0);
    EXPECT_EQ(wide.Scale(), 1);  // no master width: view pixels stay view pixels
    EditCanvas empty;
    EXPECT_TRUE(empty.ImageRect().isEmpty());
    EXPECT_EQ(empty.Scale(), 1);
}

TEST_F(EditCanvasTest, ABrushDragSamplesOnlyPointsFarEnoughApartAndLeavesInMasterPixels) {
    canvas_.SetMode(EditMode::Brush);
    canvas_.SetBrushAdd(true);
    QSignalSpy strokes(&canvas_, &EditCanvas::StrokeCompleted);
    // Radius 24 at scale 0.5: a sample needs 3 view pixels from the last one.
    QTest::mousePress(&canvas_, Qt::LeftButton, {}, {100, 100});
    QTest::mouseMove(&canvas_, {102, 100});              // 2 px: skipped
    QTest::mouseMove(&canvas_, {103, 100});              // 3 px: taken
    app_.CurrentTheme().SetRequest(ThemeRequest::Dark);  // a theme change in the middle of a stroke keeps it
    QTest::mouseMove(&canvas_, {103, 108});
    EXPECT_EQ(canvas_.StrokePoints().size(), 3u);
    canvas_.SetBrushRadius(30);  // the radius at release goes with the stroke
    QTest::mouseRelease(&canvas_, Qt::LeftButton, {}, {103, 108});
    ASSERT_EQ(strokes.count(), 1);
    EXPECT_EQ(StrokeOf(strokes), (std::vector<float>{200, 200, 206, 200, 206, 216}));
    EXPECT_EQ(strokes.at(0).at(1).toDouble(), 30);
    EXPECT_TRUE(strokes.at(0).at(2).toBool());
    EXPECT_TRUE(canvas_.StrokePoints().empty());

    // A small brush: the floor of 2 view pixels applies; a press alone is a one-point stroke.
    canvas_.SetBrushRadius(4);
    QTest::mousePress(&canvas_, Qt::LeftButton, {}, {10, 10});
    QTest::mouseMove(&canvas_, {11, 10});
    QTest::mouseMove(&canvas_, {12, 10});
    QTest::mouseRelease(&canvas_, Qt::LeftButton, {}, {12, 10});
    EXPECT_EQ(StrokeOf(strokes, 1), (std::vector<float>{20, 20, 24, 20}));
    QTest::mouseClick(&canvas_, Qt::LeftButton, {}, {50, 60});
    EXPECT_EQ(StrokeOf(strokes, 2), (std::vector<float>{100, 120}));
    // Other buttons start nothing.
    QTest::mouseClick(&canvas_, Qt::RightButton, {}, {50, 60});
    QTest::mouseClick(&canvas_, Qt::MiddleButton, {}, {50, 60});
    EXPECT_EQ(strokes.count(), 3);
}

TEST_F(EditCanvasTest, SpotClicksNeedAPreviewAndKeepPointsBesideTheImage) {
    canvas_.SetMode(EditMode::Spot);
    QSignalSpy spots(&canvas_, &EditCanvas::SpotClicked);
    QTest::mouseClick(&canvas_, Qt::LeftButton, {}, {30, 40});
    ASSERT_EQ(spots.count(), 1);
    EXPECT_EQ(spots.at(0).at(0).toDouble(), 60);
    EXPECT_EQ(spots.at(0).at(1).toDouble(), 80);
    canvas_.resize(600, 400);  // bars beside the image now
    QTest::mouseClick(&canvas_, Qt::LeftButton, {}, {20, 40});
    EXPECT_EQ(spots.at(1).at(0).toDouble(), -160);
    QTest::mouseMove(&canvas_, {30, 40});
    EXPECT_EQ(canvas_.cursor().shape(), Qt::CrossCursor);
    canvas_.SetSource({});
    QTest::mouseClick(&canvas_, Qt::LeftButton, {}, {200, 200});
    EXPECT_EQ(spots.count(), 2);
    QTest::mouseMove(&canvas_, {210, 200});
    EXPECT_EQ(canvas_.cursor().shape(), Qt::CrossCursor);  // even without a picture
}

TEST_F(EditCanvasTest, AGuideDragMovesTheNearerGuideAndReportsOnceAtRelease) {
    canvas_.SetMode(EditMode::Guides);
    canvas_.SetCrownY(200);  // view 100
    canvas_.SetChinY(240);   // view 120
    QSignalSpy moved(&canvas_, &EditCanvas::GuideMoved);
    // Midway (10 px from both): the crown.
    QTest::mousePress(&canvas_, Qt::LeftButton, {}, {50, 110});
    QTest::mouseMove(&canvas_, {50, 90});
    EXPECT_EQ(canvas_.cursor().shape(), Qt::SizeVerCursor);
    QTest::mouseMove(&canvas_, {50, 80});
    QTest::mouseRelease(&canvas_, Qt::LeftButton, {}, {50, 80});
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.at(0).at(0).toString(), QStringLiteral("crown"));
    EXPECT_EQ(moved.at(0).at(1).toDouble(), 160);
    // Nearer the chin.
    QTest::mousePress(&canvas_, Qt::LeftButton, {}, {50, 118});
    QTest::mouseRelease(&canvas_, Qt::LeftButton, {}, {50, 130});
    EXPECT_EQ(moved.at(1).at(0).toString(), QStringLiteral("chin"));
    // Far from both: no drag, nothing at release.
    QTest::mousePress(&canvas_, Qt::LeftButton, {}, {50, 300});
    QTest::mouseRelease(&canvas_, Qt::LeftButton, {}, {50, 320});
    EXPECT_EQ(moved.count(), 2);
    // A guide that is not set: neither can be grabbed, and no resize cursor.
    canvas_.SetCrownY(EditCanvas::NotSet);
    QTest::mouseMove(&canvas_, {50, 121});
    EXPECT_NE(canvas_.cursor().shape(), Qt::SizeVerCursor);
    QTest::mousePress(&canvas_, Qt::LeftButton, {}, {50, 120});
    QTest::mouseRelease(&canvas_, Qt::LeftButton, {}, {50, 150});
    EXPECT_EQ(moved.count(), 2);
}

TEST_F(EditCanvasTest, DrawsTheThemeBackdropAndTheSameGuideColourInBothThemes) {
    canvas_.resize(600, 400);  // bars of 100 px at both sides
    canvas_.SetCrownY(200);
    canvas_.SetMode(EditMode::Guides);  // 2 px solid guides
    for (const ThemeRequest request : {ThemeRequest::Light, ThemeRequest::Dark}) {
        app_.CurrentTheme().SetRequest(request);
        const QImage image = Drawn(&canvas_);
        EXPECT_TRUE(Near(image.pixelColor(20, 200), app_.CurrentTheme()[ThemeKey::Canvas]));
        EXPECT_TRUE(Near(image.pixelColor(300, 100), QColor(0x1F, 0x3F, 0xA6), 30));
        EXPECT_TRUE(Near(image.pixelColor(300, 300), QColor(200, 170, 150)));
    }
    EXPECT_NE(app_.CurrentTheme()[ThemeKey::Canvas], Palette::Of(ThemeVariant::Light)[ThemeKey::Canvas]);
}

TEST_F(EditCanvasTest, ShowsTheStrokeBeingDrawnInTheColourOfItsSide) {
    canvas_.SetMode(EditMode::Brush);
    canvas_.SetBrushRadius(40);  // 20 view pixels
    for (const bool add : {true, false}) {
        canvas_.SetBrushAdd(add);
        QTest::mousePress(&canvas_, Qt::LeftButton, {}, {200, 300});
        const QColor drawn = Drawn(&canvas_).pixelColor(200, 300);
        QTest::mouseRelease(&canvas_, Qt::LeftButton, {}, {200, 300});
        const QColor base(200, 170, 150), tint = add ? QColor(0x2E, 0x9E, 0x5B) : QColor(0xD0, 0x3A, 0x3A);
        const auto mix = [&](int b, int t) { return (b * (255 - 110) + t * 110) / 255; };
        EXPECT_TRUE(Near(
            drawn, QColor(mix(base.red(), tint.red()), mix(base.green(), tint.green()), mix(base.blue(), tint.blue())),
            6))
            << add << " " << drawn.name().toStdString();
    }
}

}  // namespace
}  // namespace velmaro::ui
