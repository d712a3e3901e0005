// The review view over the workflow view-model of the stand-in services, with
// a processed job in step Review: pointer edits on the canvas, the tab
// buttons, the bound states, and the view in both themes.

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "app/controls/DoubleSlider.h"
#include "app/controls/EditCanvas.h"
#include "app/views/ReviewView.h"
#include "desktop/DesktopFixture.h"
#include "desktop/FakeViewModel.h"
#include "viewmodels/WorkflowFakes.h"

namespace velmaro::ui {
namespace {

using app::EditMode;
using app::vm::MainViewModel;
using testing::Drawn;
using testing::Near;

// The constructor walks the view-model through its steps until it stands at Review, and only then
// builds the view. Each test therefore starts with a processed job whose undo list is still empty.
class ReviewViewTest : public testing::DesktopTest {
protected:
    ReviewViewTest() {
        s_.CardFrames = {app::vm::test::MakeFrame("a.jpg", 90, 101)};
        s_.Worst = "warn";
        vm_ = std::make_unique<MainViewModel>(s_, app::vm::WorkflowOptions{});
        // The spy has to listen before the folder is opened; a signal sent earlier would not be
        // counted and the wait would time out.
        QSignalSpy scored(vm_.get(), &MainViewModel::AllScored);
        vm_->OpenFolder(QStringLiteral("/media/x/DCIM/"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return scored.count() == 1; }));
        vm_->Next();
        // Both conditions are needed: the job must exist and its processing must be over before
        // the next step can lead to Review.
        EXPECT_TRUE(QTest::qWaitFor([&] { return vm_->Job() && !vm_->Processing(); }));
        vm_->Next();
        EXPECT_EQ(vm_->CurrentStep(), app::vm::Step::Review);
        view_ = std::make_unique<ReviewView>(vm_.get());
        view_->resize(1366, 640);
        view_->show();
    }
    ~ReviewViewTest() override {
        // The order matters: the view holds a plain pointer to the view-model, so it goes first.
        // Waiting for the thread pool here, in the destructor's body, lets running tasks end while
        // the members, s_ among them, still exist.
        view_.reset();
        vm_.reset();
        QThreadPool::globalInstance()->waitForDone();
    }
    app::vm::ReviewVM& R() { return *vm_->Review(); }
    EditCanvas* Canvas() { return view_->Canvas(); }
    // Matches the shown text or the accessible name and returns the first hit, or null when there
    // is none.
    QPushButton* ButtonNamed(const QString& text) {
        for (QPushButton* b : view_->findChildren<QPushButton*>())
            if (b->text() == text || b->accessibleName() == text) return b;
        return nullptr;
    }
    bool HasLabel(const QString& text) {
        for (QLabel* label : view_->findChildren<QLabel*>())
            if (label->text() == text) return true;
        return false;
    }
    // A view point of the canvas for a master point.
    QPoint At(double x, double y) {
        // Scales the master point and moves it by the image's corner. With a scale of 0.5 and the
        // image at (100, 20), master (400, 600) becomes view point (300, 320). Rounding to a whole
        // view pixel can shift the master point by a pixel or so, which is why the tests allow a
        // difference of 2.
        const QRectF r = Canvas()->ImageRect();
        return QPointF(r.x() + x * Canvas()->Scale(), r.y() + y * Canvas()->Scale()).toPoint();
    }

    app::vm::test::FakeServices s_;
    std::unique_ptr<MainViewModel> vm_;
    std::unique_ptr<ReviewView> view_;
};

TEST_F(ReviewViewTest, CanvasGesturesBecomeEditsOfTheJob) {
    QTest::mouseClick(ButtonNamed(QStringLiteral("Maske fırçası")), Qt::LeftButton);
    EXPECT_EQ(R().TabIndex(), 2);
    EXPECT_EQ(Canvas()->Mode(), EditMode::Brush);
    EXPECT_EQ(view_->Tabs()->currentIndex(), 2);
    QTest::mousePress(Canvas(), Qt::LeftButton, {}, At(400, 400));
    QTest::mouseMove(Canvas(), At(400, 600));
    QTest::mouseRelease(Canvas(), Qt::LeftButton, {}, At(400, 600));
    // The mask is optional, so this check must stop the test before it is dereferenced.
    ASSERT_TRUE(vm_->Job()->Edits.Mask);
    const auto& points = *(*vm_->Job()->Edits.Mask)[0].Points;
    // The points are stored flat as x, y, x, y. Press and move give two points, thus four numbers,
    // and the release at the same place adds none; indexes 1 and 3 are the y values, 400 and 600.
    ASSERT_EQ(points.size(), 4u);
    EXPECT_NEAR(points[1], 400, 2);
    EXPECT_NEAR(points[3], 600, 2);
    EXPECT_TRUE(HasLabel(QStringLiteral("1 vuruş")));

    // Spot removal on the retouch tab.
    view_->Tabs()->setCurrentIndex(3);
    view_->findChild<QPushButton*>(QStringLiteral("SpotMode"))->click();
    EXPECT_EQ(Canvas()->Mode(), EditMode::Spot);
    QTest::mouseClick(Canvas(), Qt::LeftButton, {}, At(300, 200));
    ASSERT_EQ(vm_->Job()->Edits.Spots->size(), 1u);
    EXPECT_NEAR((*vm_->Job()->Edits.Spots)[0].X, 300, 2);
    // The light tab puts the canvas into view mode; back on retouch, spot mode again.
    view_->Tabs()->setCurrentIndex(1);
    EXPECT_EQ(Canvas()->Mode(), EditMode::View);
    view_->Tabs()->setCurrentIndex(3);
    EXPECT_EQ(Canvas()->Mode(), EditMode::Spot);

    // The crown guide dragged up by 40 master pixels.
    QTest::mouseClick(ButtonNamed(QStringLiteral("Kılavuzlar")), Qt::LeftButton);
    EXPECT_EQ(Canvas()->Mode(), EditMode::Guides);
    // The press has to land on the guide, which stands at y 100, for the drag to take hold; 40
    // pixels up gives the 60 expected below.
    QTest::mousePress(Canvas(), Qt::LeftButton, {}, At(600, 100));
    QTest::mouseMove(Canvas(), At(600, 60));
    QTest::mouseRelease(Canvas(), Qt::LeftButton, {}, At(600, 60));
    ASSERT_TRUE(vm_->Job()->Edits.Guides && vm_->Job()->Edits.Guides->CrownY);
    EXPECT_NEAR(*vm_->Job()->Edits.Guides->CrownY, 60, 2);
    // One entry for each gesture: the stroke, the spot and the guide. The tab and mode changes in
    // between add nothing to the undo list.
    EXPECT_EQ(vm_->Job()->Undo.size(), 3u);
    EXPECT_TRUE(ButtonNamed(QStringLiteral("Geri al"))->isEnabled());
    // The render finishes later, so the test waits for the status text before it reads the guide's
    // position again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return R().BusyText().startsWith(QStringLiteral("Uygulandı")); }));
    EXPECT_NEAR(R().CrownY(), 60, 2);  // the render's guide came back to the canvas
}

TEST_F(ReviewViewTest, SlidersAndTheBrushFollowTheViewModelBothWays) {
    auto* exposure = view_->findChild<DoubleSlider*>(QStringLiteral("Exposure"));
    ASSERT_NE(exposure, nullptr);
    exposure->setValue(6);  // as the operator drags it: 6 steps of 0.05
    EXPECT_DOUBLE_EQ(R().Exposure(), 0.3);
    // A single change of the slider makes a single undo step.
    EXPECT_EQ(vm_->Job()->Undo.size(), 1u);
    auto* sharpen = view_->findChild<DoubleSlider*>(QStringLiteral("Sharpen"));
    EXPECT_DOUBLE_EQ(sharpen->Maximum(), 1.5);  // biometric package
    // The range is bound, not fixed when the view is built: the same slider goes from 1.5 to 2.5
    // as soon as the package is no longer biometric.
    R().setIsBiometric(false);
    EXPECT_DOUBLE_EQ(sharpen->Maximum(), 2.5);
    R().setBrushRadius(30);  // as the "]" key does
    // One value in the view-model has to reach three places: the canvas, the slider and the label
    // beside it.
    EXPECT_EQ(Canvas()->BrushRadius(), 30);
    EXPECT_EQ(view_->findChild<DoubleSlider*>(QStringLiteral("BrushRadius"))->Value(), 30);
    EXPECT_TRUE(HasLabel(QStringLiteral("30 px")));
    // The property is set directly instead of clicking; the change must arrive in the view-model
    // and on the canvas alike.
    view_->findChild<QWidget*>(QStringLiteral("BrushShow"))->setProperty("checked", true);
    EXPECT_TRUE(R().BrushAdd());
    EXPECT_TRUE(Canvas()->BrushAdd());
}

TEST_F(ReviewViewTest, PrintUndoAndTheExpressionPanelFollowTheirStates) {
    QPushButton* toPrint = view_->findChild<QPushButton*>(QStringLiteral("ToPrint"));
    QPushButton* undo = view_->findChild<QPushButton*>(QStringLiteral("Undo"));
    QWidget* expression = view_->findChild<QWidget*>(QStringLiteral("Expression"));
    EXPECT_TRUE(toPrint->isEnabled());
    EXPECT_FALSE(undo->isEnabled());
    R().setPrintAllowed(false);
    EXPECT_FALSE(toPrint->isEnabled());
    // isHidden asks about the panel itself. isVisible would also be false when just a parent, such
    // as a tab page not in front, is hidden.
    EXPECT_TRUE(expression->isHidden());  // biometric: not there at all
    R().setIsBiometric(false);
    EXPECT_FALSE(expression->isHidden());
    QFrame* chip = view_->findChild<QFrame*>(QStringLiteral("OverallChip"));
    EXPECT_TRUE(HasClass(chip, QStringLiteral("yellow")));
    EXPECT_EQ(chip->findChild<QLabel*>()->text(), QStringLiteral("Uyum 2/4"));
    // A longer text later (the view is built before the first job) widens the
    // chip in the tab header instead of being cut.
    R().setOverallText(QStringLiteral("Uyum 12/14"));
    // Layouts are recomputed through posted events, so the new widths hold only after these have
    // run.
    QApplication::processEvents();
    QLabel* chipText = chip->findChild<QLabel*>();
    // A width of at least the size hint means that the text is shown whole.
    EXPECT_GE(chipText->width(), chipText->sizeHint().width());
    EXPECT_GE(chip->width(), chip->sizeHint().width());
    R().setOverallText(QStringLiteral("Uyum 16/16"));  // the widest it gets: all five tabs still show, no arrows
    QApplication::processEvents();
    const QTabBar* header = view_->Tabs()->findChild<QTabBar*>();
    // If the right edge of the last tab lies within the header, the tabs before it fit too. The
    // arrows are tool buttons inside the tab bar, shown when the tabs need scrolling.
    EXPECT_LE(header->tabRect(header->count() - 1).right(), header->width());
    for (const QToolButton* arrow : header->findChildren<QToolButton*>())
        EXPECT_FALSE(arrow->isVisible());
    // A label left at Qt's default format guesses whether its text is rich text, so the plain
    // format has to be set on each one.
    for (QLabel* label : view_->findChildren<QLabel*>())  // report texts are never read as markup
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
}

TEST_F(ReviewViewTest, WithoutTheWorkflowViewModelEditsAndTabButtonsDoNothing) {
    testing::FakeViewModel fake;
    // Plain properties stand in for the real review view-model, so the view has values to bind to
    // but no workflow to call.
    QObject* review = testing::Item(&fake, {{"TabIndex", 0}, {"Mode", 1}});
    fake.setProperty("Review", QVariant::fromValue(review));
    ReviewView view(&fake);
    view.resize(1000, 600);
    // The canvas gets an image, so that the click below does not fall on an empty one.
    view.Canvas()->SetSource(QImage(100, 100, QImage::Format_RGB32));
    view.show();
    QTest::mouseClick(view.Canvas(), Qt::LeftButton, {}, {300, 300});
    for (QPushButton* b : view.findChildren<QPushButton*>())
        if (b->accessibleName() == QStringLiteral("Kılavuzlar")) b->click();
    EXPECT_EQ(review->property("TabIndex").toInt(), 0);
    // The fake records calls made to it; an empty list shows that neither the click on the canvas
    // nor the button got through.
    EXPECT_TRUE(fake.Calls.isEmpty());
}

TEST_F(ReviewViewTest, DrawsInBothThemes) {
    // When this variable names a folder, the pictures are saved there; without it only the colours
    // are checked.
    const QString shots = qEnvironmentVariable("VELMARO_VIEW_SHOTS");
    for (const ThemeRequest request : {ThemeRequest::Light, ThemeRequest::Dark}) {
        app_.CurrentTheme().SetRequest(request);
        // Pending events are handled first, so that the picture is drawn after the theme change
        // has spread through the widgets.
        QApplication::processEvents();
        const QImage image = Drawn(view_.get());
        if (!shots.isEmpty())
            image.save(QDir(shots).filePath(request == ThemeRequest::Dark ? "review-koyu.png" : "review-acik.png"));
        const Theme& theme = app_.CurrentTheme();
        // The picture covers the whole view, so the canvas position is mapped into the view's
        // coordinates. The sample lies 2 pixels inside the corner, where the background shows and
        // not the photo.
        const QRect canvas(Canvas()->mapTo(view_.get(), QPoint(0, 0)), Canvas()->size());
        EXPECT_TRUE(Near(image.pixelColor(canvas.left() + 2, canvas.top() + 2), theme[ThemeKey::Canvas]));
        const QWidget* tabs = view_->Tabs();
        // A point 4 pixels inside the lower right corner of the tab area, where the panel's
        // surface colour is expected.
        const QPoint panel = tabs->mapTo(view_.get(), QPoint(tabs->width() - 4, tabs->height() - 4));
        EXPECT_TRUE(Near(image.pixelColor(panel), theme[ThemeKey::Surface]))
            << image.pixelColor(panel).name().toStdString();
    }
}

}  // namespace
}  // namespace velmaro::ui
