// The review panel over a processed job of the stand-in services: its rows,
// pictures and guides, the tab that sets the edit canvas's mode, the slider
// texts, and the brush, spot and slider edits it turns into new edits.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "viewmodels/WorkflowFakes.h"

namespace velmaro::app::vm::test {
namespace {

// Opens a one-frame card and takes its job to the review step before each test, so every test
// starts on a processed job without edits.
class ReviewEdits : public ::testing::Test {
protected:
    // Only EXPECT is used, since the ASSERT macros return from the function and do not compile in
    // a constructor. A failed step is therefore reported but the setup goes on.
    ReviewEdits() {
        App();
        s.CardFrames = {MakeFrame("a.jpg", 90, 101)};
        // A warning makes the workflow stop at Review. With a pass it would go straight on to
        // Print and the last check here would fail.
        s.Worst = "warn";
        vm = std::make_unique<MainViewModel>(s, WorkflowOptions{});
        // The spy has to exist before the folder is opened, or the signal could be missed.
        QSignalSpy scored(vm.get(), &MainViewModel::AllScored);
        vm->OpenFolder(QStringLiteral("/media/x/DCIM/"));
        EXPECT_TRUE(Eventually([&] { return scored.count() == 1; }));
        vm->Next();
        EXPECT_TRUE(Eventually([&] { return vm->Job() && !vm->Processing(); }));
        vm->Next();
        EXPECT_EQ(vm->CurrentStep(), Step::Review);
    }
    // The view model goes first, then the pool is drained, and only then do the services die as a
    // member, so no worker outlives the fake it calls.
    ~ReviewEdits() override {
        vm.reset();
        QThreadPool::globalInstance()->waitForDone();
    }
    ReviewVM& R() { return *vm->Review(); }
    // Compares only the start of the text, because render notes may follow it. A text left by an
    // earlier render also matches, so this suits the first render of a test.
    bool Rendered() {
        return Eventually([&] { return R().BusyText().startsWith(QStringLiteral("Uygulandı")); });
    }

    FakeServices s;
    std::unique_ptr<MainViewModel> vm;
};

TEST_F(ReviewEdits, OpeningFillsRowsPicturesAndGuidesOfTheJob) {
    QStringList rows;
    for (QObject* item : R().Items()) {
        auto* row = static_cast<CheckItemVM*>(item);
        rows << row->Icon() + " " + row->Title() + " " + row->Brush();
    }
    // Rows are ordered by urgency: red, yellow, green, and last the grey one that is checked by
    // hand.
    EXPECT_EQ(rows, (QStringList{"✕ Gölge red", "! Baş yüksekliği yellow", "✓ Arka plan green", "✓ Netlik green",
                                 "? Göz açıklığı grey"}));
    EXPECT_EQ(R().OverallText(), QStringLiteral("Uyum 2/4"));  // the manual row is not counted
    // The overall colour follows the job's verdict, warn, and not the worst row, which is red
    // here.
    EXPECT_TRUE(R().IsYellow());
    EXPECT_FALSE(R().IsGreen() || R().IsRed());
    EXPECT_EQ(R().Title(), QStringLiteral("Biyometrik · Biyometrik"));
    EXPECT_EQ(R().Summary(), QStringLiteral("sarı uyum maddesi yüzünden duruldu; yeşilde bu ekran atlanır."));
    EXPECT_EQ(R().Before().size(), QSize(40, 30));
    EXPECT_EQ(R().After().width(), 40);
    EXPECT_EQ(R().MasterPreview().size(), QSize(300, 400));
    // Guides are in pixels of the full master, not of its 300 by 400 preview: the chin at 500
    // would lie outside that. The head height below is 500 - 100 = 400 px.
    EXPECT_EQ(R().MasterWidth(), 1200);
    EXPECT_EQ(R().CrownY(), 100);
    EXPECT_EQ(R().ChinY(), 500);
    EXPECT_EQ(R().EyeY(), 250);
    EXPECT_EQ(R().HeadText(), QStringLiteral("Baş yüksekliği 400 px (ana kopya) · tepe: saç · baş 32 mm"));
    // The chosen package is biometric: tighter limits and no expression panel.
    EXPECT_TRUE(R().IsBiometric());
    EXPECT_EQ(R().SkinSmoothMax(), 0.3);
    EXPECT_EQ(R().SharpenMax(), 1.5);
    EXPECT_FALSE(R().ShowExpression());
    R().setIsBiometric(false);
    EXPECT_EQ(R().SkinSmoothMax(), 1.0);
    EXPECT_EQ(R().SharpenMax(), 2.5);
    EXPECT_EQ(R().RetouchNote(), QStringLiteral("Serbest ürün: cilt yumuşatma ve leke serbest."));
}

TEST(ReviewModes, TheTabAndSpotRemovalChooseTheCanvasMode) {
    // Spot removal counts only on tab 3. The cases with tabs 1 and 4 leave it switched on to show
    // that it has no effect there.
    const struct {
        int tab;
        bool spot;
        EditMode mode;
    } cases[] = {{0, false, EditMode::View}, {1, true, EditMode::View}, {2, false, EditMode::Brush},
                 {3, false, EditMode::View}, {3, true, EditMode::Spot}, {4, true, EditMode::Guides}};
    for (const auto& c : cases) {
        ReviewVM review;
        review.setSpotMode(c.spot);
        // Created after the spot toggle, so that only signals from the tab change are counted.
        QSignalSpy modeChanged(&review, &ReviewVM::ModeChanged);
        review.setTabIndex(c.tab);
        EXPECT_EQ(review.Mode(), c.mode) << c.tab << " " << c.spot;
        // From tab 0 (view mode): announced exactly when the mode moved.
        EXPECT_EQ(modeChanged.count(), c.mode == EditMode::View ? 0 : 1) << c.tab;
    }
    // Away from the retouch tab and back: spot mode returns, the toggle untouched.
    ReviewVM review;
    review.setTabIndex(3);
    review.setSpotMode(true);
    review.setTabIndex(1);
    EXPECT_EQ(review.Mode(), EditMode::View);
    review.setTabIndex(3);
    EXPECT_EQ(review.Mode(), EditMode::Spot);
    EXPECT_TRUE(review.SpotMode());
}

TEST(ReviewTexts, SliderValuesReadAsTheOperatorSeesThem) {
    ReviewVM review;
    EXPECT_EQ(review.TemperatureText(), QStringLiteral("otomatik"));
    EXPECT_EQ(review.TintText(), QStringLiteral("otomatik"));
    EXPECT_EQ(review.ExposureText(), QStringLiteral("+0,00 EV"));
    EXPECT_EQ(review.ContrastText(), QStringLiteral("+0"));
    EXPECT_EQ(review.SharpenText(), QStringLiteral("×1,00"));
    EXPECT_EQ(review.SkinText(), QStringLiteral("%25"));
    EXPECT_EQ(review.BrushText(), QStringLiteral("24 px"));
    // Values are shown times 100 and the sign picks the word, so 0.2 reads as warm +20 and -0.2 as
    // cold -20. Only an untouched 0 reads as automatic.
    review.setTemperature(0.2);
    review.setTint(-0.35);
    review.setExposure(-0.5);
    review.setContrast(0.1);
    review.setSharpen(1.25);
    review.setSkinSmooth(0.3);
    // Four digits bring in the thousands separator, which is a narrow no-break space and not an
    // ordinary one.
    review.setBrushRadius(1234);
    EXPECT_EQ(review.TemperatureText(), QStringLiteral("sıcak +20"));
    EXPECT_EQ(review.TintText(), QStringLiteral("yeşil -35"));
    EXPECT_EQ(review.ExposureText(), QStringLiteral("-0,50 EV"));
    EXPECT_EQ(review.ContrastText(), QStringLiteral("+10"));
    EXPECT_EQ(review.SharpenText(), QStringLiteral("×1,25"));
    EXPECT_EQ(review.SkinText(), QStringLiteral("%30"));
    EXPECT_EQ(review.BrushText(), QStringLiteral("1\u202F234 px"));
    review.setTemperature(-0.2);
    review.setTint(0.05);
    EXPECT_EQ(review.TemperatureText(), QStringLiteral("soğuk -20"));
    EXPECT_EQ(review.TintText(), QStringLiteral("macenta +5"));
}

TEST_F(ReviewEdits, SpotsTakeTheirRadiusFromTheBrushAndStrokesItsFeather) {
    // A spot takes 0.4 of the brush radius but at least 3: a brush of 5 would give 2 and is raised
    // to 3, a brush of 24 gives 9.6.
    R().setBrushRadius(5);
    vm->AddSpot(10, 20);
    R().setBrushRadius(24);
    vm->AddSpot(30, 40);
    R().setBrushFeather(12);
    vm->AddStroke({1, 2, 3, 4}, 24, true);
    const EditParams& e = vm->Job()->Edits;
    ASSERT_EQ(e.Spots->size(), 2u);
    EXPECT_EQ((*e.Spots)[0].Radius, 3.0f);
    EXPECT_EQ((*e.Spots)[1].Radius, 9.6f);
    ASSERT_EQ(e.Mask->size(), 1u);
    EXPECT_EQ((*e.Mask)[0].Feather, 12.0f);
    EXPECT_TRUE((*e.Mask)[0].Add);
    EXPECT_EQ(R().SpotCount(), 2);
    EXPECT_EQ(R().StrokeCount(), 1);
    EXPECT_EQ(vm->Job()->Undo.size(), 3u);  // each its own step
    ASSERT_TRUE(Rendered());
    // The first processed picture was 40 wide, so a width of 80 can only come from the render.
    EXPECT_EQ(R().After().width(), 80);  // the render's picture replaced the first one
}

// Edits are stored as differences from the defaults. Once every slider is back, the edit must be
// empty again and not hold default values, or the history would not read as automatic.
TEST_F(ReviewEdits, SlidersBackAtTheirDefaultsLeaveNoEdit) {
    R().setContrast(0.1);
    R().setLook(false);
    R().setSkinSmooth(0.28);
    ASSERT_TRUE(vm->Job()->Edits.Light.has_value());
    EXPECT_FALSE(vm->Job()->Edits.L().Look);
    EXPECT_EQ(vm->Job()->Edits.SkinSmooth, 0.28);
    R().setContrast(0);
    R().setLook(true);
    R().setSkinSmooth(0.25);  // the edit base's own smoothing
    EXPECT_TRUE(vm->Job()->Edits.IsEmpty());
    // Six slider calls in a row share one undo step, unlike spots and strokes, which get a step
    // each.
    EXPECT_EQ(vm->Job()->Undo.size(), 1u);  // one slider gesture, one undo step
    ASSERT_TRUE(Rendered());
    EXPECT_EQ(R().HistoryText(), QStringLiteral("Geçmiş: otomatik"));
}

TEST_F(ReviewEdits, AnAppliedRenderShowsItsNotesAndNewGuides) {
    s.RenderNotes = {"cilt sınırda", "gölge kaldı"};
    vm->MoveGuide(QStringLiteral("crown"), 140);
    ASSERT_TRUE(Rendered());
    // Notes are joined with a semicolon and put after the text that says the edit was applied.
    EXPECT_TRUE(R().BusyText().endsWith(QStringLiteral(" · cilt sınırda; gölge kaldı")))
        << R().BusyText().toStdString();
    EXPECT_EQ(R().CrownY(), 140);
    // Undo brings the guides of the edit before, and the sliders follow.
    R().setExposure(0.3);
    // Takes back only the exposure step made after the guide was moved.
    vm->UndoEdit();
    EXPECT_EQ(R().Exposure(), 0);
}

}  // namespace
}  // namespace velmaro::app::vm::test
