#include <gtest/gtest.h>

#include <QSignalSpy>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "viewmodels/WorkflowFakes.h"

namespace velmaro::app::vm::test {
namespace {

// The scripted run end to end: the card opened as the program does, the run
// armed, and the result judged by its screenshots, output file and exit code.
class Scripted : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        dir_ =
            std::filesystem::temp_directory_path() / ("vm-auto-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        s.OutputDir = dir_;
        s.CardFrames = {MakeFrame("a.jpg", 90, 101)};
    }
    void TearDown() override {
        vm.reset();
        QThreadPool::globalInstance()->waitForDone();
        std::filesystem::remove_all(dir_);
    }
    // Runs until the run finishes; the exit code, or -1 when it never did.
    int Run(WorkflowOptions o) { return Run(s, o); }
    int Run(FakeServices& services, WorkflowOptions o, int overallLimitMs = 60000) {
        o.Auto = true;
        vm = std::make_unique<MainViewModel>(services, o);
        vm->TakeShot = [this](const QString& name, std::function<void()> done) {
            shots << name;
            done();
        };
        auto* run = new AutoRun(*vm, overallLimitMs, 3000);
        QSignalSpy finished(run, &AutoRun::Finished);
        vm->OpenFolder(QStringLiteral("/media/x"));
        if (!Eventually([&] { return finished.count() == 1; }, 30000)) return -1;
        QTest::qWait(20);  // the closing screenshot after AutoDone
        return finished.at(0).at(0).toInt();
    }

    std::filesystem::path dir_;
    FakeServices s;
    std::unique_ptr<MainViewModel> vm;
    QStringList shots;
};

TEST_F(Scripted, GreenJobRunsThroughToTheOutputFile) {
    WorkflowOptions o;
    o.Output = "tiff";
    ASSERT_EQ(Run(o), 0);
    EXPECT_EQ(shots, (QStringList{"e1-kareler", "e3-paket", "e4-bas", "bitti"}));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "100_bio_10x15_1x.tif"));
}

TEST_F(Scripted, EditDemoAndPackageChoiceEndInOneEditedOutput) {
    s.Worst = "warn";
    WorkflowOptions o;
    o.EditDemo = true;
    o.Shots = true;
    o.Package = "vesika";
    ASSERT_EQ(Run(o), 0);
    EXPECT_EQ(shots, (QStringList{"e1-kareler", "e1-gozler-100", "e3-paket", "e2-isle", "e4-bas", "e2-isik", "e2-maske",
                                  "e2-rotus", "e2-kilavuz", "e4-duzeltilmis", "bitti"}));
    EXPECT_TRUE(s.CancelsSnapshot().empty()) << "the chosen package opens the only job";
    std::lock_guard l(s.M);
    ASSERT_FALSE(s.Saved.empty());
    EXPECT_DOUBLE_EQ(s.Saved.back().L().ExposureEv, 0.3);
    EXPECT_TRUE(s.Saved.back().Guides.has_value());
}

// A package given to the run is the one its only job opens with: no job is
// opened with the default package and cancelled, which would lose a number.
TEST_F(Scripted, AChosenPackageOpensOneJob) {
    WorkflowOptions o;
    o.Package = "vesika";
    ASSERT_EQ(Run(o), 0);
    EXPECT_TRUE(s.CancelsSnapshot().empty());
    std::lock_guard l(s.M);
    EXPECT_EQ(s.Opened.size(), 1u);
}

// When the run's time is up it fails at once, and the script, waiting in
// its thinking pause, does nothing more afterwards.
TEST_F(Scripted, ARunOutOfTimeFailsAndStopsDriving) {
    WorkflowOptions o;
    o.Think = 400;
    EXPECT_EQ(Run(s, o, 100), 1);
    QTest::qWait(600);  // past the thinking pause
    EXPECT_TRUE(shots.isEmpty()) << shots.join(", ").toStdString();
    EXPECT_EQ(vm->CurrentStep(), Step::Compare);
}

// A family card starts with the groups; an output word the run does not know
// saves a PDF.
TEST_F(Scripted, AFamilyCardIsShotInItsGroupsAndUnknownOutputsArePdf) {
    s.CardFrames = {MakeFrame("a.jpg", 90, 101), MakeFrame("b.jpg", 80, 102)};
    s.Grouping = GroupingInfo{{{{"/kart/a.jpg"}, 0.9}, {{"/kart/b.jpg"}, 0.9}}, {}};
    WorkflowOptions o;
    o.Output = "png";
    ASSERT_EQ(Run(o), 0);
    EXPECT_EQ(shots, (QStringList{"e1b-kisiler", "e1-kareler", "e3-paket", "e4-bas", "bitti"}));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "100-1_bio_10x15_1x.pdf")) << "the first person under the family number";
}

// Each dead end ends the run with a failing exit code instead of hanging.
TEST_F(Scripted, DeadEndsEndTheRunWithAFailure) {
    struct Case {
        const char* name;
        std::function<void(FakeServices&, WorkflowOptions&)> setup;
    };
    const Case cases[] = {
        {"open fails", [](FakeServices& f, WorkflowOptions&) { f.OpenThrows = true; }},
        {"processing fails", [](FakeServices& f, WorkflowOptions&) { f.ProcessError = "Karede yüz bulunamadı"; }},
        {"print refused",
         [](FakeServices& f, WorkflowOptions&) {
             f.Worst = "fail";
             f.PrintAllowed = false;
         }},
        {"print output refused",
         [](FakeServices& f, WorkflowOptions& o) {
             f.PrintAllowed = false;
             f.Worst = "pass";
             o.Output = "print";
         }},
        {"no new frames",
         [](FakeServices& f, WorkflowOptions&) {
             f.Bound = Boundary{200, "z.jpg", "12:00"};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServices f;
        f.OutputDir = dir_;
        f.CardFrames = {MakeFrame("a.jpg", 90, 101)};
        WorkflowOptions o;
        c.setup(f, o);
        EXPECT_EQ(Run(f, o), 1);
        vm.reset();
        QThreadPool::globalInstance()->waitForDone();
        shots.clear();
    }
}

// A frame the importer could not read ends the run with the importer's reason,
// not with a missing face.
TEST_F(Scripted, AnUnreadableFrameEndsTheRunWithTheImportersReason) {
    s.CardFrames = {Shaped(MakeFrame("a.heic", 0, 101), [](FrameSnapshot& f) {
        f.Total.reset();
        f.Face = FrameSnapshot::Analysis::None;
        f.Kps.clear();
        f.GateLevel.reset();
        f.Error = "HEIC desteklenmiyor";
        f.Display = QImage();
        f.SourceW = f.SourceH = 0;
    })};
    Log::Open(dir_ / "log.txt");
    EXPECT_EQ(Run(WorkflowOptions{}), 1);
    Log::Close();
    std::ifstream in(dir_ / "log.txt");
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("otomatik: kare seçilemedi — seçili kare okunamadı: HEIC desteklenmiyor"), std::string::npos)
        << log;
}

// The window may go while the script waits (the operator closes it during a
// thinking pause): the run ends with it and leaves nothing behind.
TEST_F(Scripted, AViewModelDestroyedWhileTheScriptWaitsEndsTheScript) {
    WorkflowOptions o;
    o.Auto = true;
    o.Think = 300;
    vm = std::make_unique<MainViewModel>(s, o);
    QPointer<AutoRun> run = new AutoRun(*vm);
    QSignalSpy scored(vm.get(), &MainViewModel::AllScored);
    vm->OpenFolder(QStringLiteral("/media/x"));
    ASSERT_TRUE(Eventually([&] { return scored.count() == 1; }));
    QTest::qWait(20);  // the script is waiting in its thinking pause now
    vm.reset();
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(run.isNull());
    QTest::qWait(500);  // the pause's timer has fired into nothing and is gone
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "the waiting script's frame was left behind";
#endif
}

}  // namespace
}  // namespace velmaro::app::vm::test
