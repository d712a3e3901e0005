/*
 * Drives the views of the photo workflow, from groups through compare and package to print, over
 * real view-models and fake services, and checks what input does to the model and what gets drawn.
 * WorkflowViews sets the order of calls: fill the fakes in `s`, build the view-model with Make,
 * load photos with OpenCard, then put one view over it with Show. Part of the work runs on the
 * thread pool, so tests wait with Eventually and hold work back with latches where its order
 * matters. The zoom view is tested alone, with only a view and a ZoomState. The last tests run the
 * main window over the same view-models to check bindings, text that does not fit and keys.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QNativeGestureEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <map>

#include "app/controls/Binding.h"
#include "app/controls/Classes.h"
#include "app/controls/Painted.h"
#include "app/services/PackageCatalog.h"
#include "app/styles/Palette.h"
#include "app/views/CompareView.h"
#include "app/views/GroupsView.h"
#include "app/views/MainWindow.h"
#include "app/views/PackageView.h"
#include "app/views/PrintView.h"
#include "app/views/SyncZoomView.h"
#include "core/specs/SpecDb.h"
#include "desktop/DesktopFixture.h"
#include "viewmodels/WorkflowFakes.h"

namespace velmaro::ui {
namespace {

using app::vm::FramePtr;
using app::vm::FrameSnapshot;
using app::vm::FrameVM;
using app::vm::MainViewModel;
using app::vm::PersonVM;
using app::vm::Step;
using app::vm::ZoomState;
using app::vm::test::Eventually;
using app::vm::test::FakeServices;
using app::vm::test::Latch;
using app::vm::test::MakeFrame;

// A frame with a real-sized preview: a face whose eyes sit at (x0, y) and (x1, y).
FramePtr Portrait(const std::string& name, double total, int w, int h, double x0, double x1, double y) {
    // Works on a copy of the snapshot, so that picture and eyes can still be set before it is
    // handed out as a FramePtr.
    auto f = std::make_shared<FrameSnapshot>(*MakeFrame(name, total));
    QImage display(w, h, QImage::Format_RGB32);
    display.fill(QColor(0xC8, 0xA0, 0x80));
    f->Display = display;
    // The list is flat: x and y of one eye, then x and y of the other. Both share one y, so the
    // eye distance is simply x1 - x0, as in 350 - 250 = 100.
    f->Kps = {x0, y, x1, y};
    return f;
}

// Needs a current theme, as the pointer is used unchecked. The answer is for the variant active
// now, so call it after SetRequest.
QColor ThemeColorOf(ThemeKey key) {
    return Theme::Current()->Colors()[key];
}

// Shared ground of the workflow tests: the fakes, the view-model built on them and the one view on
// show, together with the order in which they are taken down.
class WorkflowViews : public testing::DesktopTest {
protected:
    // The order matters. Gates open first, because a worker waiting at a closed latch would keep
    // waitForDone from returning. The view goes before the view-model it was built on, and the
    // pool is drained last, while the fakes its tasks use still exist.
    ~WorkflowViews() override {
        for (auto& g : s.SheetGates)
            g->Open();
        delete view;
        vm.reset();
        QThreadPool::globalInstance()->waitForDone();
    }
    // Call it before Show: a second call destroys the former view-model, and a view built on that
    // one would be left with a dead pointer.
    MainViewModel& Make() {
        vm = std::make_unique<MainViewModel>(s, app::vm::WorkflowOptions{});
        return *vm;
    }
    void OpenCard() {
        // The spy has to listen before the folder is opened, or an early signal would be missed
        // and the wait would run out.
        QSignalSpy scored(vm.get(), &MainViewModel::AllScored);
        vm->OpenFolder(QStringLiteral("/media/x/DCIM"));
        // An ASSERT inside a helper leaves the helper only, not the test that called it. The
        // fixtures therefore check the step themselves after this call.
        ASSERT_TRUE(Eventually([&] { return scored.count() == 1; }));
    }
    template <typename V>
    V* Show(int w, int h) {
        auto* v = new V(vm.get());
        v->resize(w, h);
        v->show();
        // Only the last view shown is remembered, and only that one is deleted, so a test calls
        // Show once.
        view = v;
        // EXPECT and not ASSERT, because the fatal form returns without a value and cannot be used
        // in a function that returns one.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(v));
        QApplication::processEvents();
        return v;
    }
    void Settle() {
        // One turn may post work for the next, such as a rebuild followed by its layout, so a
        // single turn would not always be enough.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    void SaveShot(const QString& name) {
        const QString dir = qEnvironmentVariable("VELMARO_VIEW_SHOTS");
        // Pictures are written only when the variable names a directory; a normal run stops here.
        // The suffix added below tells the two themes' pictures apart.
        if (dir.isEmpty() || !view) return;
        Settle();
        testing::Drawn(view).save(dir + "/" + name + (Theme::Current()->IsDark() ? "-koyu" : "-acik") + ".png");
    }
    QPoint Centre(QWidget* w) const { return w->mapTo(view, w->rect().center()); }

    // Declared before the view-model and so destroyed after it, since the view-model is built on
    // these services.
    FakeServices s;
    std::unique_ptr<MainViewModel> vm;
    QWidget* view = nullptr;
};

// ---- groups ---------------------------------------------------------------

class GroupsViewTest : public WorkflowViews {
protected:
    void SetUp() override {
        s.CardFrames = {MakeFrame("IMG_0412.jpg", 90, 101), MakeFrame("IMG_0413.jpg", 80, 102),
                        MakeFrame("IMG_0414.jpg", 70, 103), MakeFrame("IMG_0415.jpg", 75, 104)};
        // The first group gets a confidence of 0.55 and the second 0.8; only the lower one makes
        // its thumbnails carry "low". IMG_0415 stays in no group and fills the not-a-person row.
        s.Grouping.Groups = {{{"/kart/IMG_0412.jpg", "/kart/IMG_0413.jpg"}, 0.55}, {{"/kart/IMG_0414.jpg"}, 0.8}};
        s.Grouping.Unassigned = {"/kart/IMG_0415.jpg"};
        Make();
        OpenCard();
        ASSERT_EQ(vm->CurrentStep(), Step::Groups);
        groups = Show<GroupsView>(1200, 800);
    }
    // Finds a thumbnail by its frame's name, which has no file extension, and gives null if none
    // is visible. Rows are rebuilt after a change, so look a thumbnail up again after a gesture
    // instead of keeping the old pointer.
    QWidget* ThumbOf(const QString& name) {
        for (QWidget* w : groups->findChildren<QWidget*>()) {
            // For a widget without this property the value is a null object, which the check below
            // skips.
            auto* frame = w->property("item").value<QObject*>();
            if (HasClass(w, "thumb") && frame && frame->property("Name").toString() == name && w->isVisibleTo(groups))
                return w;
        }
        return nullptr;
    }
    // Press on the thumbnail, move by the steps (view coordinates), release at the end.
    void Gesture(QWidget* thumb, std::initializer_list<QPoint> steps, std::function<void()> beforeRelease = {}) {
        const QPoint start = thumb->rect().center();
        QTest::mousePress(thumb, Qt::LeftButton, {}, start);
        // The press goes to the thumbnail, but moves and release go to the whole view, so the
        // position is carried on in the view's coordinates. Each step adds to the last position
        // and is not a place of its own.
        QPoint at = thumb->mapTo(groups, start);
        for (const QPoint step : steps) {
            at += step;
            QTest::mouseMove(groups, at);
        }
        // Runs with the button still down, the only moment at which the drag cursor, the hint and
        // the highlighted row can be seen.
        if (beforeRelease) beforeRelease();
        QTest::mouseRelease(groups, Qt::LeftButton, {}, at);
        Settle();  // rebuilt rows show on the next turn of the event loop
    }
    QPoint To(QWidget* from, QWidget* row) const {
        // The way from the centre of one widget to the centre of the other, as a step for Gesture.
        // A test that makes a small first move subtracts it from this, so that the steps together
        // still end on the row.
        return row->mapTo(groups, QPoint(row->width() / 2, row->height() / 2)) -
               from->mapTo(groups, from->rect().center());
    }
    PersonVM* Person(int i) const { return vm->Groups()->Persons()[i]; }
    QString Hint() const { return vm->Groups()->DragHint(); }

    GroupsView* groups = nullptr;
};

TEST_F(GroupsViewTest, ClicksPickAndUnpickAndSmallMovesStayClicks) {
    QWidget* thumb = ThumbOf("IMG_0412");
    ASSERT_TRUE(thumb);
    auto* frame = thumb->property("item").value<QObject*>();
    // The thumbnails measure a move as the sum of both axes: 3 + 3 = 6 stays a click, while the 4
    // + 3 = 7 of the next test starts a drag.
    Gesture(thumb, {QPoint(3, 3)});  // 6 px in all: still a click
    EXPECT_TRUE(frame->property("IsPicked").toBool());
    EXPECT_TRUE(HasClass(ThumbOf("IMG_0412"), "picked"));
    EXPECT_TRUE(HasClass(ThumbOf("IMG_0412"), "low")) << "the first group was formed with low confidence";
    // With no steps, press and release fall on the same point. The thumbnail is looked up afresh,
    // as the first click may have rebuilt it.
    Gesture(ThumbOf("IMG_0412"), {});
    EXPECT_FALSE(frame->property("IsPicked").toBool());
    EXPECT_EQ(Person(0)->Frames().size(), 2);
}

TEST_F(GroupsViewTest, DragShowsTheTargetAndDropMovesTheFrame) {
    const QList<QWidget*> rows = groups->Rows();
    ASSERT_EQ(rows.size(), 3) << "two person rows and the not-a-person row";
    QWidget* thumb = ThumbOf("IMG_0412");
    bool checked = false;
    // The first step passes the drag threshold, the second covers the rest of the way to the
    // middle of the second row.
    Gesture(thumb, {QPoint(4, 3), To(thumb, rows[1]) - QPoint(4, 3)}, [&] {
        EXPECT_TRUE(groups->Dragging()) << "4 right and 3 down (7 in all) is a drag";
        EXPECT_EQ(groups->cursor().shape(), Qt::DragMoveCursor);
        EXPECT_EQ(Hint(), QStringLiteral("Sürükleniyor: IMG_0412 → Kişi 2 satırına bırakın"));
        EXPECT_TRUE(HasClass(rows[1], "drop"));
        EXPECT_FALSE(HasClass(rows[0], "drop"));
        checked = true;
    });
    // Proves that the checks inside the callback ran at all; a callback never called would
    // otherwise pass unnoticed.
    EXPECT_TRUE(checked);
    ASSERT_EQ(vm->Groups()->Persons().size(), 2);
    EXPECT_EQ(Person(0)->Frames().size(), 1);
    EXPECT_EQ(Person(1)->Frames().size(), 2);
    // The dropped frame scores 90 and the one already there 70, so it takes first place although
    // it came last.
    EXPECT_EQ(Person(1)->Frames().front()->Name(), QStringLiteral("IMG_0412")) << "the target row is ranked";
    EXPECT_TRUE(Hint().startsWith(QStringLiteral("yüz benzerliği")));
    for (QWidget* row : groups->Rows())
        EXPECT_FALSE(HasClass(row, "drop"));
    EXPECT_NE(groups->cursor().shape(), Qt::DragMoveCursor);
}

TEST_F(GroupsViewTest, DropTargetsNotAPersonRowAndNothingBetweenRows) {
    struct Case {
        const char* name;
        bool toNotPerson;  // else a point between the first two rows
        QString hint;
        int notPersonFrames;
    };
    // The cases build on each other: the first drop must change nothing, so that the second finds
    // IMG_0414 still in its group and the not-a-person row grows from 1 to 2.
    const Case cases[] = {
        {"between rows", false, QStringLiteral("Sürükleniyor: IMG_0414"), 1},
        {"onto the not-a-person row", true, QStringLiteral("Sürükleniyor: IMG_0414 → Kişi değil satırına bırakın"), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* thumb = ThumbOf("IMG_0414");
        const QList<QWidget*> rows = groups->Rows();
        // Five pixels below the first row's lower edge, a spot that belongs to neither row.
        const QPoint gap = rows[0]->mapTo(groups, QPoint(rows[0]->width() / 2, rows[0]->height() + 5));
        const QPoint move = c.toNotPerson ? To(thumb, rows.back()) : gap - thumb->mapTo(groups, thumb->rect().center());
        QString seen;
        Gesture(thumb, {QPoint(10, 0), move - QPoint(10, 0)}, [&] { seen = Hint(); });
        EXPECT_EQ(seen, c.hint);
        EXPECT_EQ(vm->Groups()->NotPerson()->Frames().size(), c.notPersonFrames);
        EXPECT_TRUE(Hint().startsWith(QStringLiteral("yüz benzerliği")));
    }
    // IMG_0414 was the only frame of the second group, so moving it away leaves that group empty.
    EXPECT_EQ(vm->Groups()->Persons().size(), 1) << "the emptied second group is gone";
    // Back from the not-a-person row onto a person row.
    QWidget* back = ThumbOf("IMG_0414");
    ASSERT_TRUE(back);
    // One long step is enough to start the drag. The first row then holds its own two frames and
    // this one.
    Gesture(back, {To(back, groups->Rows()[0])});
    EXPECT_EQ(vm->Groups()->Persons().front()->Frames().size(), 3);
    // Clicking a not-a-person thumbnail picks its frame, which that row does not show.
    QWidget* small = ThumbOf("IMG_0415");
    Gesture(small, {});
    EXPECT_TRUE(small->property("item").value<QObject*>()->property("IsPicked").toBool());
    EXPECT_FALSE(HasClass(small, "picked"));
}

TEST_F(GroupsViewTest, ADragSurvivesAThemeChange) {
    QWidget* thumb = ThumbOf("IMG_0413");
    // The theme changes between the last move and the release. Restyling the widgets must not end
    // the drag, or the drop would be lost and the second row would stay at one frame.
    Gesture(thumb, {QPoint(8, 0), To(thumb, groups->Rows()[1]) - QPoint(8, 0)},
            [&] { app_.CurrentTheme().SetRequest(ThemeRequest::Dark); });
    EXPECT_EQ(Person(1)->Frames().size(), 2) << "the drop after the theme change still moves the frame";
}

TEST_F(GroupsViewTest, RowsAndThumbnailsTakeTheThemeColours) {
    for (const ThemeRequest theme : {ThemeRequest::Light, ThemeRequest::Dark}) {
        app_.CurrentTheme().SetRequest(theme);
        Settle();
        const QImage image = testing::Drawn(groups);
        QWidget* row = groups->Rows()[0];
        // Six pixels inside the lower right corner, where the row's own ground shows and no
        // thumbnail covers it. The not-a-person row is read at its upper right corner in the same
        // way.
        const QPoint inside = row->mapTo(groups, QPoint(row->width() - 6, row->height() - 6));
        EXPECT_TRUE(testing::Near(image.pixelColor(inside), ThemeColorOf(ThemeKey::Surface)));
        QWidget* notPerson = groups->Rows().back();
        EXPECT_TRUE(testing::Near(image.pixelColor(notPerson->mapTo(groups, QPoint(notPerson->width() - 6, 6))),
                                  ThemeColorOf(ThemeKey::Surface2)));
        SaveShot("gruplar");
    }
}

// A full-length photo's thumbnail shows the face, not the middle of the body;
// a frame without a face keeps its middle.
TEST_F(WorkflowViews, AThumbnailShowsTheFaceOfAFullLengthPhoto) {
    // A picture four times as high as wide, with the eyes at y = 20 of 160. Cut around its middle,
    // it would lose the face.
    const auto fullLength = [](FrameSnapshot& f) {
        f.Display = QImage(40, 160, QImage::Format_RGB32);
        f.Kps = {15, 20, 25, 20};  // the eyes near the top
    };
    using app::vm::test::Shaped;
    s.CardFrames = {Shaped(MakeFrame("boy.jpg", 90, 101), fullLength),
                    Shaped(MakeFrame("yuzsuz.jpg", 80, 102), [&](FrameSnapshot& f) {
                        // The same picture as the first one, so only the missing face can make its
                        // thumbnail differ.
                        fullLength(f);
                        f.Face = FrameSnapshot::Analysis::NoFace;
                        f.Kps.clear();
                    })};
    s.Grouping.Groups = {{{"/kart/boy.jpg"}, 0.9}, {{"/kart/yuzsuz.jpg"}, 0.9}};
    Make();
    OpenCard();
    ASSERT_EQ(vm->CurrentStep(), Step::Groups);
    auto* groups = Show<GroupsView>(1200, 800);
    const auto photoOf = [&](const QString& name) -> PhotoBox* {
        for (QWidget* w : groups->findChildren<QWidget*>()) {
            auto* frame = w->property("item").value<QObject*>();
            if (HasClass(w, "thumb") && frame && frame->property("Name").toString() == name)
                return w->findChild<PhotoBox*>();
        }
        return nullptr;
    };
    PhotoBox* face = photoOf(QStringLiteral("boy"));
    ASSERT_TRUE(face);
    const QRectF drawn = face->ImageRect();
    // ImageRect is the whole scaled picture in the box's coordinates and may reach beyond the box.
    // The eyes are 20 / 160, an eighth, of the way down: in a picture drawn 400 high with its top
    // at -20 they are at -20 + 50 = 30.
    const double eyes = drawn.top() + drawn.height() * 20 / 160;
    EXPECT_GE(eyes, face->height() * 0.2) << "the face stands in the box";
    EXPECT_LE(eyes, face->height() * 0.6);
    // The box stays covered while the top is at most 0 and the bottom at least at the box's
    // height. A picture 400 high in a box of 100 may thus have its top between -300 and 0.
    EXPECT_GE(drawn.top(), face->height() - drawn.height() - 0.01) << "the picture still covers the box";
    EXPECT_LE(drawn.top(), 0.01);
    PhotoBox* other = photoOf(QStringLiteral("yuzsuz"));
    ASSERT_TRUE(other);
    // Without a face the picture's centre must be the box's centre, up to half a pixel of
    // rounding.
    EXPECT_NEAR(other->ImageRect().center().y(), other->height() / 2.0, 0.5);
}

// ---- zoom view ------------------------------------------------------------

class ZoomViewTest : public testing::DesktopTest {
protected:
    // The numbers used by the zoom tests come from here: a view of 400 × 300, a source of 1200 ×
    // 1600, the anchor at (600, 700) and an eye distance of 200.
    ZoomViewTest() {
        view.resize(400, 300);
        QImage source(1200, 1600, QImage::Format_RGB32);
        source.fill(Qt::gray);
        view.SetSource(source);
        view.SetAnchor({600, 700});
        view.SetIod(200);
        view.SetState(&state);
    }
    void Wheel(QPointF at, int notches) {
        // A notch is 120 units of angle, so a positive count zooms in and a negative one out. The
        // event is sent directly and handled before sendEvent returns.
        QWheelEvent wheel(at, view.mapToGlobal(at), {}, QPoint(0, 120 * notches), Qt::NoButton, {}, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(&view, &wheel);
    }
    SyncZoomView view;
    ZoomState state;
};

TEST_F(ZoomViewTest, ReferenceDistanceAndAnchorWithoutAFace) {
    view.SetIod(0);
    view.SetAnchor({1, 1});
    // With an eye distance of 0 the anchor that was set is ignored too. The distance becomes a
    // sixth of the source's width, 1200 / 6 = 200, and the anchor half across and 0.4 down: (600,
    // 640).
    EXPECT_DOUBLE_EQ(view.D(), 200);
    EXPECT_EQ(view.A(), QPointF(600, 640));
    SyncZoomView empty;
    // Without a source, 100 takes the place of the width. A view of width 0 gets a scale of 1 and
    // not 0, so that later divisions by the scale still work.
    EXPECT_DOUBLE_EQ(empty.D(), 100.0 / 6);
    empty.resize(0, 10);
    EXPECT_DOUBLE_EQ(empty.FitParams().Scale, 1);
}

TEST_F(ZoomViewTest, WheelZoomsAboutThePointerSnapsToFitAndStopsAt800Percent) {
    // Scale counts view pixels per reference distance D. The height limits the fit here: 300 /
    // 1600 = 0.1875 view pixels per source pixel, times D = 200 gives 37.5.
    const double fit = view.FitParams().Scale;  // 300 / 1600 of D
    const QPointF p(100, 80);
    const auto sourceUnder = [&](QPointF at) {
        // The reverse of the drawing transform, view = K * source + T. It tells which source point
        // lies under the pointer, and that point must not move while zooming.
        const auto m = view.Transform();
        return QPointF((at.x() - m.Tx) / m.K, (at.y() - m.Ty) / m.K);
    };
    const QPointF before = sourceUnder(p);
    QSignalSpy changed(&state, &ZoomState::Changed);
    Wheel(p, 1);
    EXPECT_FALSE(state.Fit);
    // A notch multiplies the scale by 1.2, here from 37.5 to 45, and both the scale and the new
    // centre arrive in a single Changed.
    EXPECT_NEAR(state.Scale, 1.2 * fit, 1e-9);
    EXPECT_EQ(changed.count(), 1);
    const QPointF after = sourceUnder(p);
    EXPECT_NEAR(after.x(), before.x(), 1e-6);
    EXPECT_NEAR(after.y(), before.y(), 1e-6);
    Wheel(p, -1);
    EXPECT_TRUE(state.Fit) << "a notch back to the fitted size snaps to fit";
    // Forty notches would multiply the scale more than a thousandfold, so the cap is sure to be
    // reached: 8 * 200 = 1600, eight view pixels for each source pixel.
    for (int i = 0; i < 40; ++i)
        Wheel(p, 1);
    EXPECT_DOUBLE_EQ(state.Scale, 8 * view.D());
    // Zooming out from 200 passes the fitted 37.5 within ten notches. The rest must not shrink the
    // picture further, so the state ends as fitted.
    view.Eyes100();
    for (int i = 0; i < 40; ++i)
        Wheel(p, -1);
    EXPECT_TRUE(state.Fit);
}

TEST_F(ZoomViewTest, ATinySourceKeepsItsFittedSizeAsTheCap) {
    QImage tiny(10, 10, QImage::Format_RGB32);
    view.SetSource(tiny);
    // The fit draws each source pixel 30 view pixels wide (300 / 10), so the fitted scale is 30 *
    // 2 = 60. Eight times D would be only 16; the cap has to rise to the fitted size, or zooming
    // in would shrink the picture.
    view.SetIod(2);  // fitted view is already far above 800 %
    Wheel({200, 150}, 1);
    EXPECT_FALSE(state.Fit);
    EXPECT_DOUBLE_EQ(state.Scale, view.FitParams().Scale);
}

TEST_F(ZoomViewTest, ClickDragDoubleClickAndPinch) {
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QSignalSpy clicked(&view, &SyncZoomView::Clicked);
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseMove(&view, QPoint(53, 50));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(53, 50));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_TRUE(state.Fit) << "3 px is still a click";

    const double fit = view.FitParams().Scale;
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(50, 50));
    // Two right and two down make 4, which counts as a drag here, while the thumbnails of the
    // groups view still take 6 as a click.
    QTest::mouseMove(&view, QPoint(52, 52));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(52, 52));
    EXPECT_EQ(clicked.count(), 1) << "a drag is no click";
    EXPECT_FALSE(state.Fit);
    const auto fitCentre = view.FitParams();
    // Cx is the view centre's distance from the anchor in units of D, so pixels are divided by the
    // scale: 2 / 37.5 is about 0.053. Pulling the picture to the right moves the centre to the
    // left, hence the minus.
    EXPECT_NEAR(state.Cx, fitCentre.Cx - 2 / fit, 1e-9) << "the first step pans by the whole distance";

    // A double click goes to one view pixel per source pixel, a scale equal to D, centred on the
    // eyes, where Cx is 0. A second one goes back to the fit.
    QTest::mouseDClick(&view, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_DOUBLE_EQ(state.Scale, view.D());
    EXPECT_EQ(state.Cx, 0);
    QTest::mouseDClick(&view, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_TRUE(state.Fit);

    // The gesture's value is the change in size, so 0.5 means a factor of 1.5: from 37.5 to 56.25.
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, QPointF(200, 150),
                              QPointF(200, 150), view.mapToGlobal(QPointF(200, 150)), 0.5, QPointF(), 0);
    QApplication::sendEvent(&view, &pinch);
    EXPECT_NEAR(state.Scale, 1.5 * fit, 1e-9);

    // Built by hand so that the accepted flag can be read afterwards. An event starts out
    // accepted, so the view has to ignore it explicitly for the card behind to get it.
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(10, 10), view.mapToGlobal(QPointF(10, 10)), Qt::RightButton,
                      Qt::RightButton, {});
    QApplication::sendEvent(&view, &right);
    EXPECT_FALSE(right.isAccepted()) << "a right press is left to the card";
}

TEST_F(ZoomViewTest, DrawsGuidesAndMiniMapOnlyWhenZoomedInBothThemes) {
    for (const ThemeRequest theme : {ThemeRequest::Light, ThemeRequest::Dark}) {
        app_.CurrentTheme().SetRequest(theme);
        // The second round would otherwise start with the zoom left over from the first.
        state.ToFit();
        QImage fitted = testing::Drawn(&view);
        EXPECT_TRUE(testing::Near(fitted.pixelColor(2, 2), ThemeColorOf(ThemeKey::Photo)))
            << "letterbox in the photo colour";
        view.Eyes100();
        // The anchor is in the middle of the 400 × 300 view, at (200, 150), and the ring is met 5
        // px to the right of it. The ring is thin and smoothed, hence the wide tolerance of 40.
        const QImage zoomed = testing::Drawn(&view);
        // The eye midpoint sits in the view centre with the accent ring around it.
        EXPECT_TRUE(testing::Near(zoomed.pixelColor(200 + 5, 150), ThemeColorOf(ThemeKey::Accent), 40));
        // The mini-map's frame 8 units from the bottom right corner.
        // The mini-map: 54 × 72 at 8 from the bottom right corner, framed in the border colour.
        EXPECT_TRUE(testing::Near(zoomed.pixelColor(400 - 8 - 54, 300 - 8 - 36), ThemeColorOf(ThemeKey::Border)));
        // The point is (338, 256), halfway down the map's left edge. The fitted picture is 1200 *
        // 0.1875 = 225 wide and ends near x = 312, so without the map only the letterbox is there.
        EXPECT_TRUE(testing::Near(fitted.pixelColor(400 - 8 - 54, 300 - 8 - 36), ThemeColorOf(ThemeKey::Photo)))
            << "a fitted view has no mini-map";
    }
}

// ---- compare --------------------------------------------------------------

class CompareViewTest : public WorkflowViews {
protected:
    void SetUp() override {
        // The second frame is the first at double resolution, with its eyes at the same relative
        // places; the third has a slightly smaller face. Falling scores of 90, 70 and 50 fix the
        // order of Frames().
        s.CardFrames = {Portrait("a.jpg", 90, 600, 800, 250, 350, 300),
                        Portrait("b.jpg", 70, 1200, 1600, 500, 700, 600),
                        Portrait("c.jpg", 50, 600, 800, 260, 340, 320)};
        Make();
        OpenCard();
        ASSERT_EQ(vm->CurrentStep(), Step::Compare);
        compare = Show<CompareView>(1300, 720);
        // The zoom commands live in the view-model but need the size of the card on screen, so
        // they ask for it through this function. It reads `compare` and is therefore set after
        // Show.
        vm->Compare()->SelectedViewer = [this]() -> app::vm::ZoomViewer* { return compare->SelectedViewer(); };
        Settle();
    }
    SyncZoomView* Viewer(int i) {
        // Matches by frame and not by position, so that index i means the i-th frame of the
        // view-model. Hidden viewers are passed over.
        for (SyncZoomView* v : compare->Viewers())
            if (v->Item() == vm->Compare()->Frames()[i] && v->isVisibleTo(compare)) return v;
        return nullptr;
    }
    CompareView* compare = nullptr;
};

TEST_F(CompareViewTest, CardWidthFollowsTheRowAndTheNumberOfFrames) {
    struct Case {
        int n;
        double w, h, width;
    };
    // Ten cards in a row of 1000 keep a width of 200, 2000 in all, so the row scrolls instead of
    // squeezing them. No frame counts as one, which avoids a division by zero.
    const Case cases[] = {{1, 1200, 700, 416.64}, {4, 1000, 500, 232}, {10, 1000, 700, 200}, {0, 1200, 700, 416.64}};
    for (const Case& c : cases)
        EXPECT_NEAR(CompareView::CardWidthFor(c.n, c.w, c.h), c.width, 1e-9) << c.n;
    QScrollArea* scroller = compare->Scroller();
    // Ties the bare formula to the real view: the width in use must be the one for three frames
    // and the scroller's actual size.
    EXPECT_NEAR(vm->Compare()->CardWidth(), CompareView::CardWidthFor(3, scroller->width(), scroller->height()), 1e-9);
}

TEST_F(CompareViewTest, ClickSelectsDragPansAndTheScoreAreaSelectsAtOnce) {
    SyncZoomView* second = Viewer(1);
    ASSERT_TRUE(second);
    EXPECT_EQ(vm->Compare()->Selected(), vm->Compare()->Frames()[0]) << "the best frame starts selected";
    QTest::mousePress(second, Qt::LeftButton, {}, QPoint(60, 60));
    // A move of 30 px is clearly a drag. It pans, which ends the fit, and the selection stays
    // where it was.
    QTest::mouseMove(second, QPoint(90, 60));
    QTest::mouseRelease(second, Qt::LeftButton, {}, QPoint(90, 60));
    EXPECT_EQ(vm->Compare()->Selected(), vm->Compare()->Frames()[0]) << "a drag pans and selects nothing";
    EXPECT_FALSE(vm->Compare()->SharedZoom()->Fit);
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(60, 60));
    EXPECT_EQ(vm->Compare()->Selected(), vm->Compare()->Frames()[1]);
    // The card is two levels above its viewer. 20 px above its lower edge is outside the photo,
    // where no drag can begin and the press selects at once.
    auto* card = Viewer(2)->parentWidget()->parentWidget();
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(20, card->height() - 20));
    EXPECT_EQ(vm->Compare()->Selected(), vm->Compare()->Frames()[2]);
}

TEST_F(CompareViewTest, SharedZoomMovesEveryCardAndOwnZoomOnlyOne) {
    // One event is used for both cards; it stands for a single notch inwards at (50, 50).
    QWheelEvent wheel(QPointF(50, 50), {}, {}, QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Viewer(0), &wheel);
    ZoomState* shared = vm->Compare()->SharedZoom();
    EXPECT_FALSE(shared->Fit);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Viewer(i)->State(), shared);
    // Every card shows its eyes at the same place and size, whatever its resolution.
    for (int i = 0; i < 3; ++i) {
        const auto m = Viewer(i)->Transform();
        const QPointF a = Viewer(i)->A();
        // The eyes are at half the width less Cx * Scale pixels, whatever the source. K differs
        // from card to card, but K * D has to be the common scale: the frame with twice the eye
        // distance is drawn with half the K.
        EXPECT_NEAR(m.K * a.x() + m.Tx, 0.5 * Viewer(i)->width() - shared->Cx * shared->Scale, 1e-6);
        EXPECT_NEAR(m.K * Viewer(i)->D(), shared->Scale, 1e-9);
    }
    Execute(vm->Compare(), "ToggleSync");
    EXPECT_FALSE(vm->Compare()->Sync());
    // With synchronising off, each frame has a zoom of its own, so this notch may reach the second
    // frame only.
    QApplication::sendEvent(Viewer(1), &wheel);
    EXPECT_FALSE(vm->Compare()->Frames()[1]->OwnZoom()->Fit);
    EXPECT_TRUE(vm->Compare()->Frames()[0]->OwnZoom()->Fit);
    // Nothing here selected the second frame, and yet its own zoom returns to the fit: the command
    // is not limited to the selected card.
    Execute(vm->Compare(), "ZoomFit");
    EXPECT_TRUE(vm->Compare()->Frames()[1]->OwnZoom()->Fit);
    Execute(vm->Compare(), "ToggleSync");
    EXPECT_EQ(shared->Cx, 0) << "turned on again, the shared state is re-centred on the eyes";
}

TEST_F(CompareViewTest, ZoomCommandsActOnTheSelectedCard) {
    vm->Compare()->Select(vm->Compare()->Frames()[1]);
    SyncZoomView* selected = compare->SelectedViewer();
    ASSERT_EQ(selected, Viewer(1));
    const auto fit = selected->FitParams();
    Execute(vm->Compare(), "Zoom100");
    ZoomState* state = selected->State();
    EXPECT_FALSE(state->Fit);
    // K is Scale / D, so 100 % means K = 1 / Scaling(). With a scaling of 2, a source pixel takes
    // half a unit of the view.
    EXPECT_DOUBLE_EQ(state->Scale, selected->D() / selected->Scaling());
    EXPECT_DOUBLE_EQ(state->Cx, fit.Cx) << "from fit, 100 % keeps the fitted centre";
    Execute(vm->Compare(), "ZoomEyes");
    EXPECT_EQ(state->Cx, 0);
    EXPECT_EQ(vm->Compare()->ZoomText(), QStringLiteral("Gözler %100"));
    Execute(vm->Compare(), "ZoomFit");
    EXPECT_TRUE(state->Fit);
    // With nothing selected there is no viewer to ask for sizes, so the command has to leave the
    // state as it is.
    vm->Compare()->Select(nullptr);
    EXPECT_EQ(compare->SelectedViewer(), nullptr);
    Execute(vm->Compare(), "ZoomEyes");
    EXPECT_TRUE(state->Fit) << "without a selected card the eyes command does nothing";
}

TEST_F(CompareViewTest, ZoomSurvivesAThemeChangeAndCardsTakeTheThemeColours) {
    Execute(vm->Compare(), "ZoomEyes");
    // Taken once, before the first theme change, so that the second round also compares with the
    // original and cannot hide a slow drift.
    const double scale = vm->Compare()->SharedZoom()->Scale;
    for (const ThemeRequest theme : {ThemeRequest::Light, ThemeRequest::Dark}) {
        app_.CurrentTheme().SetRequest(theme);
        Settle();
        EXPECT_FALSE(vm->Compare()->SharedZoom()->Fit);
        EXPECT_DOUBLE_EQ(vm->Compare()->SharedZoom()->Scale, scale);
        const QImage image = testing::Drawn(compare);
        QWidget* side = compare->findChild<QWidget*>("SidePanel");
        EXPECT_TRUE(testing::Near(image.pixelColor(side->mapTo(compare, QPoint(100, side->height() - 80))),
                                  ThemeColorOf(ThemeKey::Surface)));
        SaveShot("kareler");
    }
    // Compare mode swaps the details: the badge appears and the score breakdown goes away.
    vm->Compare()->SetCompareMode(true);
    Settle();
    auto* badge = compare->findChild<QWidget*>("IodBadge");
    ASSERT_TRUE(badge);
    EXPECT_TRUE(badge->isVisible());
    EXPECT_FALSE(compare->findChild<QWidget*>("Breakdown")->isVisible());
    SaveShot("kareler-karsilastir");
}

TEST_F(CompareViewTest, OutsideTextIsShownAsPlainText) {
    // The folder's name contains markup. A QLabel left on automatic detection would take such a
    // text as rich text and swallow the tag instead of showing it.
    vm->OpenFolder(QStringLiteral("/media/<i>kart"));
    ASSERT_EQ(vm->Source()->SourceLabel(), QStringLiteral("Klasör (<i>kart)"));
    Settle();
    bool found = false;
    for (QLabel* label : compare->findChildren<QLabel*>()) {
        if (!label->text().contains(QStringLiteral("<i>kart"))) continue;
        found = true;
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
    // Without this, a view that no longer shows the label at all would pass, since the loop would
    // have checked nothing.
    EXPECT_TRUE(found);
}

TEST_F(CompareViewTest, CustomerViewHidesTheSidePanelAndBottomBar) {
    Execute(vm.get(), "ToggleCustomerView");
    EXPECT_FALSE(compare->findChild<QWidget*>("SidePanel")->isVisible());
    EXPECT_FALSE(compare->findChild<QWidget*>("BottomBar")->isVisible());
    EXPECT_TRUE(compare->findChild<QWidget*>("SyncButton")->isVisible()) << "the toolbar stays";
}

// The customer looks at the photos in the middle of the screen; the operator's
// view keeps the best frame on the left.
TEST_F(CompareViewTest, CustomerViewCentresTheCards) {
    // Gives the free space left and right of the cards. QRect::right() is the last pixel inside,
    // hence the 1: cards from 200 with a width of 1200 end at 1399, and 1600 - 1 - 1399 is 200.
    const auto margins = [&] {
        Settle();
        const QRect cards(compare->findChild<QWidget*>("Cards")->mapTo(compare, QPoint()),
                          compare->findChild<QWidget*>("Cards")->size());
        return std::pair{cards.left(), compare->width() - 1 - cards.right()};
    };
    // Wide enough for three cards to leave space over; in a full row, left-aligned and centred
    // would look alike.
    compare->resize(1600, 720);
    const int operatorLeft = margins().first;
    EXPECT_EQ(operatorLeft, compare->findChild<QWidget*>("SidePanel")->width() + 16) << "the cards start on the left";
    Execute(vm.get(), "ToggleCustomerView");
    const auto [left, right] = margins();
    // Two pixels are allowed, because an odd remainder cannot be halved evenly.
    EXPECT_LE(std::abs(left - right), 2) << left << " left, " << right << " right";
    SaveShot("musteri");
    Execute(vm.get(), "ToggleCustomerView");
    // Switching back has to restore the exact position, not just something near it.
    EXPECT_EQ(margins().first, operatorLeft);
}

// ---- package ----------------------------------------------------------------

class PackageViewTest : public WorkflowViews {
protected:
    void SetUp() override {
        s.CardFrames = {MakeFrame("a.jpg", 90, 101)};
        // Appends eight packages, p3 to p10, to the list. The tests find ten cards in all, so
        // Card(0) and Card(1) are other packages and Card(9) is p10. No photo is loaded here;
        // tests that need one call OpenCard themselves.
        for (int i = 3; i <= 10; ++i)
            s.PackageList.push_back(
                app::PackageDef{"p" + std::to_string(i), "Paket " + std::to_string(i), "", "10x15", {{"vesika", 2}}});
        Make();
    }
    QFrame* Card(int i) {
        QList<QFrame*> cards;
        for (QFrame* f : package->findChildren<QFrame*>())
            if (HasClass(f, "card") && f->isVisibleTo(package)) cards << f;
        // The order of child widgets need not be that of the packages, so the cards are sorted by
        // their place in the view-model. Past the end, value(i) gives null instead of failing.
        std::sort(cards.begin(), cards.end(), [&](QFrame* a, QFrame* b) {
            return vm->Package()->Packages().indexOf(
                       qobject_cast<app::vm::PackageCardVM*>(a->property("item").value<QObject*>())) <
                   vm->Package()->Packages().indexOf(
                       qobject_cast<app::vm::PackageCardVM*>(b->property("item").value<QObject*>()));
        });
        return cards.value(i);
    }
    QPushButton* ButtonIn(QWidget* card, const QString& text) {
        for (QPushButton* b : card->findChildren<QPushButton*>())
            if (b->text() == text) return b;
        return nullptr;
    }
    PackageView* package = nullptr;
};

TEST_F(PackageViewTest, CardsWrapInRowsOfFourAndClicksChooseButCopyButtonsDoNot) {
    package = Show<PackageView>(1366, 700);
    ASSERT_TRUE(Card(9));

    // The fifth card opens the second row: the same x as the first and a greater y.
    EXPECT_EQ(Card(4)->mapTo(package, QPoint()).x(), Card(0)->mapTo(package, QPoint()).x());
    EXPECT_GT(Card(4)->mapTo(package, QPoint()).y(), Card(0)->mapTo(package, QPoint()).y());
    EXPECT_LE(std::abs(Card(0)->width() - Card(3)->width()), 1)
        << "equal columns, but for the last pixel of a remainder";
    EXPECT_TRUE(testing::KeyCapOf(Card(9))->findChild<QLabel*>()->text().isEmpty()) << "the tenth card has no key";

    // The point (30, 30) lies on the card itself, away from its copy buttons, so this click
    // chooses the package.
    QTest::mouseClick(Card(1), Qt::LeftButton, {}, QPoint(30, 30));
    ASSERT_EQ(vm->Package()->SelectedPackage(), vm->Package()->Packages()[1]);
    EXPECT_TRUE(HasClass(Card(1), "sel") && HasClass(Card(1), "selTint"));
    QTest::mouseClick(ButtonIn(Card(0), QStringLiteral("+")), Qt::LeftButton);
    EXPECT_EQ(vm->Package()->Packages()[0]->Copies(), 2);
    EXPECT_EQ(vm->Package()->SelectedPackage(), vm->Package()->Packages()[1])
        << "the copy buttons never choose the package";
    // The text is the true minus sign, not a hyphen; with a hyphen ButtonIn would find nothing.
    // The second click tries to go below one copy and must have no effect.
    QTest::mouseClick(ButtonIn(Card(0), QStringLiteral("−")), Qt::LeftButton);
    QTest::mouseClick(ButtonIn(Card(0), QStringLiteral("−")), Qt::LeftButton);
    EXPECT_EQ(vm->Package()->Packages()[0]->Copies(), 1);
}

TEST_F(PackageViewTest, ADisabledCardIsFadedAndTakesNoPointer) {
    s.CardFrames = {MakeFrame("a.jpg", 90, 101, "red", 300)};
    OpenCard();
    vm->Next();  // to Package: a red gate disables the biometric card
    ASSERT_EQ(vm->CurrentStep(), Step::Package);
    package = Show<PackageView>(1366, 700);
    QFrame* bio = Card(0);
    EXPECT_FALSE(bio->isEnabled());
    // Drawn at 45 % on the page: a point of the card's surface is 45 % surface, 55 % page.
    const QImage image = testing::Drawn(package);
    const QColor surface = ThemeColorOf(ThemeKey::Surface), page = ThemeColorOf(ThemeKey::Bg);
    // Weights of 45 and 55 parts, as the card is drawn over the page: a channel of 200 on one of
    // 100 gives 90 + 55 = 145.
    const auto mix = [](int a, int b) { return static_cast<int>(std::lround(0.45 * a + 0.55 * b)); };
    const QColor faded(mix(surface.red(), page.red()), mix(surface.green(), page.green()),
                       mix(surface.blue(), page.blue()));
    EXPECT_TRUE(
        testing::Near(image.pixelColor(bio->mapTo(package, QPoint(bio->width() - 8, bio->height() / 2))), faded));
    // The next card is enabled and must not show the layer that does the fading.
    EXPECT_FALSE(Card(1)->findChild<QWidget*>("Veil")->isVisible());
    app::vm::PackageCardVM* chosen = vm->Package()->SelectedPackage();
    // Both the card and its button are clicked, since each is a way of its own into the
    // view-model. The choice stays as it was and the copies stay at 1.
    QTest::mouseClick(bio, Qt::LeftButton, {}, QPoint(30, 30));
    QTest::mouseClick(ButtonIn(bio, QStringLiteral("+")), Qt::LeftButton);
    EXPECT_EQ(vm->Package()->SelectedPackage(), chosen);
    EXPECT_EQ(vm->Package()->Packages()[0]->Copies(), 1);
}

// The card is faded, but the reason it is disabled is meant to be read: its text
// keeps a contrast of at least 4.5:1 against what it is drawn on, in both themes.
TEST_F(PackageViewTest, TheReasonOnADisabledCardStaysReadable) {
    s.CardFrames = {MakeFrame("a.jpg", 90, 101, "red", 300)};
    OpenCard();
    vm->Next();
    package = Show<PackageView>(1366, 700);
    QLabel* reason = nullptr;
    for (QLabel* label : Card(0)->findChildren<QLabel*>())
        if (HasClass(label, "note") && label->isVisibleTo(package)) reason = label;
    ASSERT_TRUE(reason);
    ASSERT_FALSE(reason->text().isEmpty());
    for (const ThemeRequest theme : {ThemeRequest::Light, ThemeRequest::Dark}) {
        SCOPED_TRACE(theme == ThemeRequest::Dark ? "dark" : "light");
        app_.CurrentTheme().SetRequest(theme);
        Settle();
        // Only the label's own area is cut out of the drawing of the whole view, so that the
        // fading laid over the card is part of what is measured.
        const QImage image = testing::Drawn(package).copy(QRect(reason->mapTo(package, QPoint()), reason->size()));
        // The ground is the label's most frequent colour; the text its strongest contrast to it.
        std::map<QRgb, int> counts;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ++counts[image.pixel(x, y)];
        // Text covers less of a label than its ground does, so the colour counted most often is
        // the ground.
        const QColor ground = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                                  return a.second < b.second;
                              })->first;
        // 1 is the ratio of a colour to itself and the lowest possible. A label whose text is not
        // drawn at all therefore stays at 1 and fails. Smoothed edge pixels lie between text and
        // ground and cannot raise the result.
        double strongest = 1;
        for (const auto& [pixel, count] : counts)
            strongest = std::max(strongest, testing::ContrastRatio(QColor(pixel), ground));
        EXPECT_GE(strongest, 4.5) << "on " << ground.name().toStdString();
    }
}

TEST_F(PackageViewTest, OnlyTheNewestSketchOfTheChosenPackageLands) {
    // One gate for each expected sheet call, so the test decides in which order the two sketches
    // are finished.
    s.SheetGates = {std::make_shared<Latch>(), std::make_shared<Latch>()};
    package = Show<PackageView>(1366, 700);
    vm->ChoosePackage(vm->Package()->Packages()[0]);  // 10 × 15
    // The first call must have started before the second package is chosen, or the gates could be
    // taken by the wrong sketches.
    ASSERT_TRUE(Eventually([&] { return s.SheetCalls.load() == 1; }));
    vm->ChoosePackage(vm->Package()->Packages()[1]);  // 13 × 18
    s.SheetGates[1]->Open();
    ASSERT_TRUE(Eventually([&] { return !vm->Package()->PackagePreview().isNull(); }));
    const QSize newest = vm->Package()->PackagePreview().size();
    // The size is 5 × 7 inches, so 5 * 60 = 300 and 7 * 60 = 420 pixels.
    EXPECT_EQ(newest, QSize(300, 420)) << "13 × 18 cm at 60 dpi";
    s.SheetGates[0]->Open();
    // First the late worker has to finish, then its result has to be delivered to this thread.
    // Without both waits the check below could pass simply because the older sketch had not
    // arrived yet.
    QThreadPool::globalInstance()->waitForDone();
    Settle();
    EXPECT_EQ(vm->Package()->PackagePreview().size(), newest) << "the older sketch came last and was dropped";
    // The sketch: white paper, grey cells.
    EXPECT_EQ(vm->Package()->PackagePreview().pixelColor(2, 2), QColor(Qt::white));
    EXPECT_EQ(vm->Package()->PackagePreview().pixelColor(60, 60), QColor(0xCF, 0xD3, 0xDD));
    for (const ThemeRequest theme : {ThemeRequest::Light, ThemeRequest::Dark}) {
        app_.CurrentTheme().SetRequest(theme);
        SaveShot("paket");
    }
}

// ---- print ------------------------------------------------------------------

class PrintViewTest : public WorkflowViews {
protected:
    void SetUp() override {
        s.CardFrames = {MakeFrame("a.jpg", 90, 101)};
        // The first job has no customer name, which the panel has to show as a dash and not as a
        // gap.
        s.Recent = {{"100", "", "Biyometrik", "dosyaya kaydedildi", "yerelde"},
                    {"99", "Ayşe Kaya", "Vesikalık", "basıldı", "arşivde ✓"}};
        Make();
        OpenCard();
        vm->Next();
        // Next starts work in the background. The job has to exist and the processing to be over
        // before the second Next can lead on to the print step.
        ASSERT_TRUE(Eventually([&] { return vm->Job() && !vm->Processing(); }));
        vm->Next();
        ASSERT_EQ(vm->CurrentStep(), Step::Print);
        // The preview is rendered in the background as well. Waiting for it here keeps that first
        // rendering out of the counts made by the tests.
        ASSERT_TRUE(Eventually([&] { return !vm->Print()->Preview().isNull(); }));
        print = Show<PrintView>(1366, 700);
    }
    template <typename T>
    T* Child(const char* name) {
        // Finds a child by object name and type together; if either does not fit, the result is
        // null.
        return print->findChild<T*>(name);
    }
    PrintView* print = nullptr;
};

TEST_F(PrintViewTest, PanelShowsPaperLayoutCellAndRecentJobs) {
    app::vm::PrintVM* p = vm->Print();
    EXPECT_EQ(p->PaperText(), QStringLiteral("10×15 cm"));
    EXPECT_EQ(p->PaperWmm(), QStringLiteral("101,6 mm"));
    EXPECT_EQ(p->PaperHmm(), QStringLiteral("152,4 mm"));
    EXPECT_EQ(p->LayoutText(), QStringLiteral("Biyometrik: 4 × Biyometrik · boşluk 2,0 mm"));
    // The pixels follow from the millimetres: 35 / 25.4 * 300 = 413.4 and 45 / 25.4 * 300 = 531.5
    // (531.496), which round to 413 and 531.
    EXPECT_EQ(p->CellText(), QStringLiteral("Hücre 35,0 × 45,0 mm · 413 × 531 px @ 300 dpi"));
    EXPECT_EQ(Child<QLabel>("JobHeading")->text(), QStringLiteral("İş ") + p->JobNo());
    EXPECT_EQ(Child<QLabel>("PaperWidth")->text(), QStringLiteral("101,6 mm"));
    ASSERT_EQ(p->Recent().size(), 2);
    EXPECT_EQ(p->Recent()[0]->property("Text").toString(), QStringLiteral("100 · — · Biyometrik"));
    EXPECT_EQ(p->Recent()[1]->property("Placement").toString(), QStringLiteral("arşivde ✓"));
    EXPECT_TRUE(HasClass(Child<QFrame>("ComplianceBadge"), "green"));
}

TEST_F(PrintViewTest, SheetOptionsRenderAgainAndTypingDoesNot) {
    // The set-up has rendered already, so only the difference from this count says something about
    // the options.
    const int before = s.Previews.load();
    auto* cut = Child<QCheckBox>("CutLines");
    QTest::mouseClick(cut, Qt::LeftButton, {}, QPoint(8, cut->height() / 2));
    // The second click takes the first one back, so the value ends as it began, but each of the
    // two must have rendered the sheet again.
    QTest::mouseClick(cut, Qt::LeftButton, {}, QPoint(8, cut->height() / 2));
    EXPECT_TRUE(vm->Print()->CutLines());
    for (QLabel* text : print->findChildren<QLabel*>())  // the option's text toggles it too
        if (text->text() == QStringLiteral("Sayfa altına iş no")) QTest::mouseClick(text, Qt::LeftButton);
    EXPECT_FALSE(vm->Print()->Caption());
    QTest::keyClicks(Child<QLineEdit>("CustomerName"), "Ayse");
    EXPECT_EQ(vm->Print()->CustomerName(), QStringLiteral("Ayse"));
    // Renderings still under way have to be counted too, including one that typing the name might
    // wrongly have started.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(s.Previews.load() - before, 3) << "two toggles of the cut lines and one of the caption";
}

TEST_F(PrintViewTest, WithoutAPrinterTheSplitButtonSavesAPdf) {
    EXPECT_FALSE(Child<QComboBox>("Printers")->isVisible());
    EXPECT_TRUE(Child<QLabel>("NoPrinter")->isVisible());
    EXPECT_EQ(Child<QLabel>("PrimaryLabel")->text(), QStringLiteral("PDF'e kaydet"));
    QMenu* menu = print->PrintButton()->menu();
    // The actions are fetched once and kept, so the check further down also proves that the same
    // entry becomes enabled and that the menu is not rebuilt.
    const QList<QAction*> entries = menu->actions();
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[0]->text(), QStringLiteral("Yazdır"));
    EXPECT_FALSE(entries[0]->isEnabled());
    EXPECT_EQ(entries[3]->text(), QStringLiteral("Dosyaya kaydet — TIFF (300 dpi)"));
    vm->Print()->SetPrinters({QStringLiteral("Ofis"), QStringLiteral("Stüdyo")});
    vm->Print()->setPrinter(QStringLiteral("Stüdyo"));
    EXPECT_TRUE(Child<QComboBox>("Printers")->isVisibleTo(print));
    EXPECT_EQ(Child<QComboBox>("Printers")->currentText(), QStringLiteral("Stüdyo"));
    EXPECT_TRUE(entries[0]->isEnabled());
    // Checks the opposite direction: above, the view-model moved the box; here the box has to move
    // the view-model.
    Child<QComboBox>("Printers")->setCurrentIndex(0);
    EXPECT_EQ(vm->Print()->Printer(), QStringLiteral("Ofis"));
    vm->Print()->SetPrinters({});
    // With no printer the click saves a file. The gate must be in place before the click, as it
    // holds the output back long enough for the busy state to be seen.
    s.OutputGate = std::make_shared<Latch>();
    print->PrintButton()->click();
    EXPECT_TRUE(vm->Print()->Busy());
    EXPECT_FALSE(print->PrintButton()->isEnabled());
    EXPECT_TRUE(Child<QProgressBar>("BusyBar")->isVisible());
    s.OutputGate->Open();
    ASSERT_TRUE(Eventually([&] { return vm->CurrentStep() == Step::Wait; }));
    // Exactly one output: being disabled while busy, the button could not start a second.
    EXPECT_EQ(s.Outputs.load(), 1);
}

TEST_F(PrintViewTest, PreviewSitsOnWhitePaperInBothThemes) {
    for (const ThemeRequest theme : {ThemeRequest::Light, ThemeRequest::Dark}) {
        app_.CurrentTheme().SetRequest(theme);
        Settle();
        const QImage image = testing::Drawn(print);
        auto* sheet = Child<PhotoBox>("SheetPreview");
        // The rectangle is in the preview's own coordinates, so its centre has to be mapped to the
        // view before a pixel is read.
        const QRectF paper = sheet->ImageRect();
        const QPoint centre = sheet->mapTo(print, paper.center().toPoint());
        EXPECT_EQ(image.pixelColor(centre), QColor(Qt::white));
        const QPoint beside = sheet->mapTo(print, QPoint(-12, sheet->height() / 2));
        // QRect::right() is the last pixel inside, so one more is the first beside the sheet: the
        // label follows without a gap.
        EXPECT_EQ(Child<QLabel>("PaperHeight")->geometry().left(), sheet->geometry().right() + 1)
            << "the height label stands right beside the sheet";
        EXPECT_TRUE(testing::Near(image.pixelColor(beside), ThemeColorOf(ThemeKey::Canvas)));
        SaveShot("bas");
    }
}

// ---- in the main window -------------------------------------------------------

// The views reach the view-models by name only, so a misspelt or vanished name
// binds silently to nothing. The main window over the program's own view-models,
// walked from the groups to the print step, binds no name they lack.
TEST_F(WorkflowViews, EveryNameTheViewsBindIsOneOfTheViewModels) {
    QStringList unknown;
    // The handler is one for the whole program and refers to a local list. It is therefore taken
    // away again further down, before that list goes out of scope.
    SetUnknownBindingHandler([&unknown](const QString& name) {
        if (!unknown.contains(name)) unknown << name;
    });
    s.CardFrames = {MakeFrame("a.jpg", 90, 101), MakeFrame("b.jpg", 80, 102), MakeFrame("c.jpg", 70, 103)};
    s.Grouping.Groups = {{{"/kart/a.jpg", "/kart/b.jpg"}, 0.9}, {{"/kart/c.jpg"}, 0.9}};
    s.Worst = "warn";
    Make();
    {
        // The inner block destroys the window while the handler is still set, so names bound on
        // the way down are caught as well.
        MainWindowOptions options;
        options.Headless = true;
        MainWindow window(vm.get(), options);
        window.resize(1366, 768);
        window.show();
        OpenCard();
        // Eight rounds are more than the way to the print step needs. A workflow that gets stuck
        // ends the loop and fails the check after it, instead of hanging.
        for (int i = 0; i < 8 && vm->CurrentStep() != Step::Print; ++i) {
            vm->Next();
            ASSERT_TRUE(Eventually([&] { return !vm->Processing(); }));
            Settle();
        }
        EXPECT_EQ(vm->CurrentStep(), Step::Print);
        window.close();
    }
    SetUnknownBindingHandler({});
    EXPECT_TRUE(unknown.isEmpty()) << unknown.join(", ").toStdString();
}

// The smallest window cuts no text of any step, from the groups to the print step.
TEST_F(WorkflowViews, AtTheSmallestWindowNoTextOfAStepIsCut) {
    // Heads of a size whose gate line is the longest one.
    s.CardFrames = {MakeFrame("a.jpg", 90, 101, "yellow", 446), MakeFrame("b.jpg", 80, 102, "yellow", 446),
                    MakeFrame("c.jpg", 70, 103, "yellow", 446)};
    s.Grouping.Groups = {{{"/kart/a.jpg", "/kart/b.jpg"}, 0.9}, {{"/kart/c.jpg"}, 0.9}};
    s.Worst = "warn";
    // The program's own packages, with their long names and notes.
    s.PackageList = app::PackageCatalog::Parse(app::PackageCatalog::DefaultJson(),
                                               std::make_shared<const SpecDb>(SpecDb::LoadEmbedded()))
                        .Packages();
    // The packages have to be in the list before this call, and the groups before the card is
    // opened, so that the walk begins with them.
    Make();
    MainWindowOptions options;
    options.Headless = true;
    MainWindow window(vm.get(), options);
    window.resize(1024, 640);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    OpenCard();
    for (int i = 0; i < 8; ++i) {
        Settle();
        // The cast relies on the work area being a stacked widget. Only its current page is
        // measured; the other steps get their turn later in the walk.
        auto* work = static_cast<QStackedWidget*>(window.WorkArea());
        for (const ThemeRequest theme : {ThemeRequest::Light, ThemeRequest::Dark}) {
            app_.CurrentTheme().SetRequest(theme);
            Settle();
            // Comparing the joined texts with an empty string, and not just their number, makes a
            // failure name the texts that were cut.
            EXPECT_EQ(testing::CutTexts(work->currentWidget()).join(" | ").toStdString(), "")
                << work->currentWidget()->objectName().toStdString();
        }
        // Comes after the measuring, so the print step is checked too before the walk ends.
        if (vm->CurrentStep() == Step::Print) break;
        vm->Next();
        ASSERT_TRUE(Eventually([&] { return !vm->Processing(); }));
    }
    EXPECT_EQ(vm->CurrentStep(), Step::Print);
}

TEST_F(CompareViewTest, TheMainWindowZoomsAndPansTheSelectedCardByKey) {
    MainWindowOptions options;
    options.Headless = true;
    MainWindow window(vm.get(), options);
    window.resize(1366, 768);
    window.show();
    // Key presses reach the window's shortcuts only while it is active, so both the activation and
    // the wait for it have to come before the first key.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    Settle();
    // The window has a compare view of its own. It is not the `compare` of the fixture, which
    // still exists beside it.
    auto* shown = qobject_cast<CompareView*>(window.WorkArea()->findChild<CompareView*>("Compare"));
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->isVisible());
    SyncZoomView* viewer = shown->SelectedViewer();
    ASSERT_TRUE(viewer);
    // The pointer remains right after the selection moves on, because with synchronising on all
    // cards use the same state.
    ZoomState* state = viewer->State();
    QTest::keyClick(&window, Qt::Key_Right);  // fitted: the next frame
    EXPECT_EQ(vm->Compare()->Selected(), vm->Compare()->Frames()[1]);
    QTest::keyClick(&window, Qt::Key_G);
    EXPECT_FALSE(state->Fit);
    EXPECT_EQ(state->Cx, 0);
    QTest::keyClick(&window, Qt::Key_Right);  // zoomed in: pans 80 px instead
    EXPECT_EQ(vm->Compare()->Selected(), vm->Compare()->Frames()[1]);
    // The centre moves by 80 view pixels, which are divided by the scale to get units of D: at a
    // scale of 200 that is 0.4.
    EXPECT_NEAR(state->Cx, 80 / state->Scale, 1e-9);
    if (const QString dir = qEnvironmentVariable("VELMARO_VIEW_SHOTS"); !dir.isEmpty())
        testing::Drawn(&window).save(dir + "/pencere-kareler.png");
    // Fits the picture again, after which the arrow keys would be back to changing the frame.
    QTest::keyClick(&window, Qt::Key_0);
    EXPECT_TRUE(state->Fit);
    window.close();
}

}  // namespace
}  // namespace velmaro::ui
