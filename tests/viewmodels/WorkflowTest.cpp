/*
 * Drives a MainViewModel over fake services through Wait, Groups, Compare, Package, Review and
 * Print, and checks what the operator sees, what the services record and what the log holds. Tests
 * get the view-model from the fixture's Make and bring it to a step with OpenCard or ToProcessed
 * where they need one. Effects of a direct call are checked right after it, while results that
 * come from workers are awaited with Eventually. Several tests hold workers at latches to fix the
 * order in which overlapping operations finish, so that a late or superseded result is seen to
 * leave the current job alone.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <fstream>
#include <sstream>

#include "viewmodels/WorkflowFakes.h"

namespace velmaro::app::vm::test {
namespace {

// Fixes the order of notifications on a step change: the announcement first, then the flags
// derived from the step, and Step itself last. A handler of Step thus runs when its dependents
// have been announced.
TEST_F(Workflow, StepChangeAnnouncesDependentsBetweenChangingAndChanged) {
    auto& m = Make();
    QStringList seen;
    // The general signal and the specific ones below write to one list, so their relative order
    // can be compared.
    QObject::connect(&m, &Observable::propertyChanging, [&](const QByteArray& n) { seen << "changing:" + QString(n); });
    for (auto [sig, name] : std::initializer_list<std::pair<void (MainViewModel::*)(), const char*>>{
             {&MainViewModel::IsWaitChanged, "IsWait"},
             {&MainViewModel::IsGroupsChanged, "IsGroups"},
             {&MainViewModel::IsCompareChanged, "IsCompare"},
             {&MainViewModel::IsPackageChanged, "IsPackage"},
             {&MainViewModel::IsReviewChanged, "IsReview"},
             {&MainViewModel::IsPrintChanged, "IsPrint"},
             {&MainViewModel::ShowPersonStripChanged, "ShowPersonStrip"},
             {&MainViewModel::StepChanged, "Step"}})
        QObject::connect(&m, sig, [&seen, name = QString(name)] { seen << name; });
    // Jumps from the first step straight to Print, without the steps between.
    m.SetStep(Step::Print);
    EXPECT_EQ(seen, (QStringList{"changing:Step", "IsWait", "IsGroups", "IsCompare", "IsPackage", "IsReview", "IsPrint",
                                 "ShowPersonStrip", "Step"}));
    QStringList n, st;
    for (QObject* o : m.Steps()) {
        n << static_cast<StepVM*>(o)->NText();
        st << static_cast<StepVM*>(o)->State();
    }
    // Print is fourth of the five entries. The three before it count as done although this test
    // did not visit them, because the state follows from position.
    EXPECT_EQ(n, (QStringList{"✓", "✓", "✓", "4", "5"}));
    EXPECT_EQ(st, (QStringList{"done", "done", "done", "cur", "todo"}));

    seen.clear();
    // Setting a value that is already held must be silent; otherwise bindings would be evaluated
    // again for nothing.
    m.SetStep(Step::Print);
    m.setArchiveText(m.ArchiveText());
    EXPECT_TRUE(seen.isEmpty());
}

// Reads the commands from the meta-object, the way a binding finds them, so a command that is
// renamed, moved to another object or reordered fails here.
TEST_F(Workflow, CommandsAreTheBindableListInOrder) {
    auto& m = Make();
    // The main view-model's own commands, then those of each step's child.
    const std::pair<const QObject*, QStringList> owners[] = {
        {&m, {"ResumeJob",  "DiscardResume", "DismissError",  "DismissBanner",   "ToggleCustomerView",
              "NextPerson", "Next",          "Back",          "NewJob",          "UndoEdit",
              "ResetEdits", "ResetGuides",   "CopiesPrintUp", "CopiesPrintDown", "SavePdf",
              "SaveJpeg",   "SaveTiff",      "DoPrint",       "DigitalSend",     "GoFix"}},
        {m.Status(), {}},
        {m.Source(), {}},
        {m.Compare(), {"ZoomFit", "Zoom100", "ZoomEyes", "ToggleSync", "ToggleCompare"}},
        {m.Groups(), {"MergeDown", "SplitPicked", "MarkNotPerson", "AllOnePerson"}},
        {m.Package(), {"CopiesUp", "CopiesDown"}},
        {m.Update(), {"ApplyUpdate", "DismissUpdate"}},
    };
    int total = 0;
    for (const auto& [owner, expected] : owners) {
        QStringList commands;
        const QMetaObject* mo = owner->metaObject();
        // Starting at propertyOffset leaves out inherited properties, so each object answers only
        // for what its own class declares.
        for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i) {
            const QString name = mo->property(i).name();
            if (name.endsWith("Command")) {
                // Cuts the 7 letters of "Command", so "NextCommand" is compared as "Next".
                commands << name.chopped(7);
            } else if (!mo->property(i).isConstant()) {
                // A property that can change but has no notify signal would leave a binding on its
                // old value.
                EXPECT_TRUE(mo->property(i).hasNotifySignal()) << name.toStdString();
            }
        }
        EXPECT_EQ(commands, expected) << mo->className();
        total += static_cast<int>(commands.size());
    }
    // 20 on the main view-model, 5 in Compare, 4 in Groups, 2 in Package and 2 in Update.
    EXPECT_EQ(total, 33);
    // Two reads must give the same object; a command created anew on each read would lose its
    // disabled state and its connections.
    EXPECT_EQ(m.property("NextCommand").value<QObject*>(), m.property("NextCommand").value<QObject*>());
}

TEST_F(Workflow, FailuresInPostedCallsAndCommandsAreLoggedAndTheLoopGoesOn) {
    auto& m = Make();
    bool after = false;
    // The throwing call is posted ahead of the good one, so the second can run only if the loop
    // survived the first.
    Ui::Post(&m, [] { throw std::runtime_error("kırık"); });
    Ui::Post(&m, [&] { after = true; });
    ASSERT_TRUE(Eventually([&] { return after; }));
    EXPECT_NE(LogText().find("UI HATASI: kırık"), std::string::npos);

    // The second parameter is the completion callback. The throw means that it is not called, so
    // the command itself has to end the run.
    Command c([](const QVariant&, std::function<void()>) { throw std::runtime_error("komut"); }, &m);
    c.execute();
    EXPECT_TRUE(c.canExecute()) << "a failed asynchronous command must not stay disabled";
}

// The whole path for a job without complaints: ranking, processing, one PDF, and back to Wait with
// nothing cancelled.
TEST_F(Workflow, CardRankedAndOutputAsPdfEndsInWait) {
    auto& m = Make();
    ToProcessed();
    EXPECT_EQ(m.Compare()->Frames()[0]->Name(), QStringLiteral("a")) << "equal rounded scores are ordered by name";
    EXPECT_EQ(m.Compare()->Frames()[0]->ScoreText(), QStringLiteral("85"));
    EXPECT_EQ(m.ProcessingLevel(), QStringLiteral("green"));
    // The fake reports 1500 ms, shown as "1,5 sn" with a decimal comma. The worst check is "pass",
    // so the text points straight to Print.
    EXPECT_EQ(m.ProcessingText(), QStringLiteral("Zemin, WB, rötuş bitti 1,5 sn · uyum yeşil → doğrudan Bas"));
    m.Next();
    // The same verdict makes Next skip Review.
    ASSERT_EQ(m.CurrentStep(), Step::Print);
    EXPECT_EQ(m.Print()->PrimaryLabel(), QStringLiteral("PDF'e kaydet"));
    // Next in Print does what the primary button says, here saving the PDF, and leaves the step
    // when the file is written.
    m.Next();
    ASSERT_TRUE(Eventually([&] { return m.CurrentStep() == Step::Wait; }));
    // 100 is the first number the fake hands out.
    EXPECT_TRUE(std::filesystem::exists(dir_ / "100_bio_10x15_1x.pdf"));
    EXPECT_EQ(m.Source()->WaitTitle(), QStringLiteral("İş arşive yazıldı. Sıradaki müşteri için kartı takın"));
    EXPECT_TRUE(s.CancelsSnapshot().empty());
    ASSERT_TRUE(s.Bound);
    EXPECT_EQ(s.Bound->Name, "a.jpg") << "the boundary is the newest frame of the card";
}

TEST_F(Workflow, OutputRefusesWhileBusyAndAnUnexpectedFailureResetsBusy) {
    auto& m = Make();
    ToProcessed();
    m.Next();
    // Set before the command runs, so the worker is held and the busy state can be checked at
    // leisure.
    s.OutputGate = std::make_shared<Latch>();
    auto* save = qobject_cast<Command*>(m.SavePdfCommand());
    save->execute();
    EXPECT_TRUE(m.Print()->Busy());
    EXPECT_FALSE(save->canExecute());
    // Called directly, past the disabled command, so the refusal has to come from the method
    // itself.
    m.OutputAsync(OutputKind::Pdf);  // a second output meanwhile
    m.GoFix();                       // and edits while the worker reads the job
    EXPECT_EQ(m.CurrentStep(), Step::Print);
    // Can still be set here, because Output reads it only after the gate; opening the latch makes
    // the write visible to the worker.
    s.OutputThrows = [] { throw std::logic_error("beklenmeyen"); };
    s.OutputGate->Open();
    ASSERT_TRUE(Eventually([&] { return !m.Print()->Busy(); }));
    // The count includes failed outputs, so 1 shows that the second request did not reach the
    // services.
    EXPECT_EQ(s.Outputs.load(), 1);
    EXPECT_EQ(m.Print()->Message(), QStringLiteral("Hata: beklenmeyen"));
    EXPECT_TRUE(save->canExecute());
    EXPECT_EQ(m.CurrentStep(), Step::Print) << "a failed output keeps the job open";

    // A failure in the continuation on the UI thread does not leave it busy either.
    s.OutputThrows = nullptr;
    // The output itself now succeeds; the exception comes from GetBoundary, which the view-model
    // calls afterwards on the UI thread.
    s.BoundaryThrows = true;
    save->execute();
    // Both conditions are needed: the counter rises on the worker while the view-model is still
    // busy.
    ASSERT_TRUE(Eventually([&] { return s.Outputs.load() == 2 && !m.Print()->Busy(); }));
    EXPECT_TRUE(save->canExecute());
    EXPECT_NE(LogText().find("UI HATASI: dizin kilitli"), std::string::npos);
}

// The archive may refuse a cancellation (a locked job folder): the refusal is
// logged with the job, and the workflow still leaves the job, whether the
// job's worker had ended or still ran when the operator moved on.
TEST_F(Workflow, ARefusedCancelIsLoggedAndTheWorkflowMovesOn) {
    // Applies to both blocks below; the second calls Make again and so starts with a fresh
    // view-model on the same services.
    s.CancelThrows = true;
    {
        SCOPED_TRACE("processed job");
        auto& m = Make();
        ToProcessed();
        m.NewJob();
        EXPECT_FALSE(m.Job());
        // NewJob returns before the refusal is certain to be in the log, so the line is waited
        // for.
        ASSERT_TRUE(Eventually(
            [&] { return LogText().find("iş iptal edilemedi 100: iş klasörü kilitli") != std::string::npos; }));
    }
    {
        SCOPED_TRACE("job still processing");
        auto& m = Make();
        s.ProcessGate = std::make_shared<Latch>();
        OpenCard();
        m.Next();
        ASSERT_TRUE(Eventually([&] { return m.Job() != nullptr; }));
        // Read while the job is still there, since NewJob lets go of it. The number is no longer
        // 100, because the first block used that one.
        const std::string no = m.Job()->No;
        m.NewJob();
        // The gate is still closed at this point, so the view-model is seen to leave the job
        // without waiting for its worker.
        EXPECT_FALSE(m.Job());
        EXPECT_FALSE(m.Processing());
        s.ProcessGate->Open();
        ASSERT_TRUE(Eventually(
            [&] { return LogText().find("iş iptal edilemedi " + no + ": iş klasörü kilitli") != std::string::npos; }));
    }
    EXPECT_TRUE(s.CancelsSnapshot().empty());
}

// After the packages were saved in the settings, the cards are rebuilt from
// the new catalogue; the chosen package stays chosen by id, and the open job
// and the print panel follow the package's new form.
TEST_F(Workflow, ReloadedPackagesKeepTheChoiceAndCarryTheOpenJob) {
    auto& m = Make();
    ToProcessed();
    m.Next();
    ASSERT_EQ(m.CurrentStep(), Step::Print);
    QSignalSpy printRebuilt(m.Print(), &PrintVM::PreviewChanged);
    // Kept only to compare addresses further down; it is not dereferenced after the reload, which
    // may delete the card.
    const QObject* oldCard = m.Package()->SelectedPackage();
    // The chosen package moves from first to second place and goes from 4 cells to 8, so a choice
    // kept by position would land on the wrong card.
    s.PackageList = {PackageDef{"yeni", "Yeni", "", "10x15", {{"vesika", 2}}},
                     PackageDef{"bio", "Biyometrik", "", "10x15", {{"tr-biometric", 8}}}};
    m.ReloadPackages();

    ASSERT_EQ(m.Package()->Packages().size(), 2);
    // Keys follow the place in the new list, so "bio" changes from "1" to "2".
    EXPECT_EQ(m.Package()->Packages()[0]->Key(), QStringLiteral("1"));
    PackageCardVM* bio = m.Package()->Packages()[1];
    EXPECT_EQ(bio->Key(), QStringLiteral("2"));
    EXPECT_NE(static_cast<const QObject*>(bio), oldCard);
    EXPECT_EQ(m.Package()->SelectedPackage(), bio);
    EXPECT_TRUE(bio->IsSelected());
    EXPECT_FALSE(m.Package()->Packages()[0]->IsSelected());
    // One sheet for one copy, and 8 cells from the package's new item count.
    EXPECT_EQ(m.Package()->PackageInfo(), QStringLiteral("Biyometrik · 1 kâğıt · 8 hücre"));
    ASSERT_TRUE(m.Job());
    EXPECT_EQ(m.Job()->Package.Items[0].Count, 8) << "the open job takes the package's new form";
    EXPECT_EQ(m.CurrentStep(), Step::Print);
    EXPECT_TRUE(Eventually([&] { return printRebuilt.count() >= 1; })) << "the print panel is rebuilt in step Print";

    // A package the catalogue no longer has: no choice, the job keeps its package.
    s.PackageList = {PackageDef{"yeni", "Yeni", "", "10x15", {{"vesika", 2}}}};
    m.ReloadPackages();
    // With the id gone, nothing is selected; the first card is not taken as a substitute.
    EXPECT_EQ(m.Package()->SelectedPackage(), nullptr);
    EXPECT_FALSE(m.Package()->Packages()[0]->IsSelected());
    EXPECT_EQ(m.Job()->Package.Id, "bio");
    EXPECT_EQ(m.Job()->Package.Items[0].Count, 8);

    // While the worker processes the job, the job keeps the form it is
    // processed for.
    s.PackageList = {PackageDef{"vesika", "Vesikalık", "", "10x15", {{"vesika", 6}}}};
    // Set before the package is chosen, so the new job is handed over but stays in processing
    // while the catalogue changes again.
    s.ProcessGate = std::make_shared<Latch>();
    m.ReloadPackages();
    m.ChoosePackage(m.Package()->Packages()[0]);
    ASSERT_TRUE(Eventually([&] { return m.Job() && m.Job()->Package.Id == "vesika"; }));
    ASSERT_TRUE(m.Processing());
    s.PackageList = {PackageDef{"vesika", "Vesikalık", "", "10x15", {{"vesika", 12}}}};
    m.ReloadPackages();
    // The catalogue now says 12, but the worker was started for 6; changing the job under it would
    // make the result and the package disagree.
    EXPECT_EQ(m.Job()->Package.Items[0].Count, 6);
    s.ProcessGate->Open();
    ASSERT_TRUE(Eventually([&] { return !m.Processing(); }));
}

// Two openings overlap and the newer one finishes first. The older must then cancel its own job
// and leave the newer one in place.
TEST_F(Workflow, PackageSwapDuringOpeningCancelsTheFirstJobByItsOwnToken) {
    auto& m = Make();
    OpenCard();
    s.OpenGates = {std::make_shared<Latch>(), std::make_shared<Latch>()};
    m.Next();  // opens the default package's job, held in Open
    ASSERT_TRUE(m.Processing());
    // Makes sure that the first opening has claimed gate 0 before the second starts; otherwise the
    // two could swap gates.
    ASSERT_TRUE(Eventually([&] { return s.OpenCalls.load() == 1; }));
    m.ChoosePackage(m.Package()->Packages()[1]);  // replaces the cancellation source
    s.OpenGates[1]->Open();                       // the newer opening finishes first
    ASSERT_TRUE(Eventually([&] { return m.Job() && !m.Processing(); }));
    s.OpenGates[0]->Open();  // then the superseded one reports back
    ASSERT_TRUE(Eventually([&] { return s.CancelsSnapshot().size() == 1; }));
    // First the workers end, then their queued results are delivered, so a late hand-over that
    // replaced the job would show in the checks below.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    ASSERT_TRUE(m.Job());
    EXPECT_EQ(m.Job()->Package.Id, "vesika");
    const auto cancels = s.CancelsSnapshot();
    // Numbers are drawn after the gate, so the newer job gets 100 and the superseded one 101. The
    // test compares the two instead of relying on that order.
    EXPECT_NE(cancels[0].first, m.Job()->No);
    EXPECT_EQ(cancels[0].second, "açılırken vazgeçildi");
}

// Covers the gap between the end of the worker and the delivery of its result: the job exists in
// the archive, but the view-model does not know it yet.
TEST_F(Workflow, AJobOpenedButNotYetHandedOverIsCancelledWhenSuperseded) {
    auto& m = Make();
    OpenCard();
    m.Next();  // the worker opens and processes the job at once
    // Wait for the worker without handling events: its hand-over stays queued.
    QThreadPool::globalInstance()->waitForDone();
    // Confirms that the hand-over is still waiting in the event queue, which is the state this
    // test is about.
    ASSERT_FALSE(m.Job());
    m.ChoosePackage(m.Package()->Packages()[1]);
    ASSERT_TRUE(Eventually([&] { return m.Job() && !m.Processing(); }));
    EXPECT_EQ(m.Job()->Package.Id, "vesika");
    ASSERT_TRUE(Eventually([&] { return s.CancelsSnapshot().size() == 1; }));
    // The superseded job opened first and so has the number 100.
    EXPECT_EQ(s.CancelsSnapshot()[0], std::make_pair(std::string("100"), std::string("açılırken vazgeçildi")));
}

TEST_F(Workflow, ACardEventDoesNotThrowAwayAProcessedJobWithoutConfirmation) {
    auto& m = Make();
    ToProcessed();
    m.Back();  // back to Compare with the processed job open
    ASSERT_EQ(m.CurrentStep(), Step::Compare);
    const std::string no = m.Job()->No;
    // No ConfirmDiscardJob has been set by the test, so the event may only raise the banner; the
    // processed job stays.
    m.OnCardInserted("k2", "KART2", "/media/k2");
    EXPECT_EQ(m.Job()->No, no);
    EXPECT_TRUE(m.BannerText().startsWith(QStringLiteral("KART2 takıldı.")));
    // Delivers what the card event may have queued, so a cancellation posted that way would not go
    // unnoticed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(s.CancelsSnapshot().empty());

    // With the consent given, the same event drops the job and records the new card as the reason.
    m.ConfirmDiscardJob = [](const QString&) { return true; };
    m.OnCardInserted("k2", "KART2", "/media/k2");
    EXPECT_FALSE(m.Job());
    ASSERT_TRUE(Eventually([&] { return s.CancelsSnapshot().size() == 1; }));
    EXPECT_EQ(s.CancelsSnapshot()[0], std::make_pair(no, std::string("yeni kart")));
}

// A render that is still pending must not be lost when the operator moves on: Next waits for it,
// saves the edit once, and only then changes the step.
TEST_F(Workflow, NextInReviewWaitsForThePendingRenderAndSavesIt) {
    auto& m = Make();
    // A warning makes Next stop in Review instead of going on to Print.
    s.Worst = "warn";
    ToProcessed();
    m.Next();
    ASSERT_EQ(m.CurrentStep(), Step::Review);
    // In place before the edit, so the render it triggers cannot finish ahead of the two calls of
    // Next.
    s.RenderGate = std::make_shared<Latch>();
    m.Review()->setExposure(0.3);  // a slider edit; its render is pending
    m.Next();
    m.Next();  // a second Next while the first waits must not save twice
    EXPECT_EQ(m.CurrentStep(), Step::Review);
    s.RenderGate->Open();
    ASSERT_TRUE(Eventually([&] { return m.CurrentStep() == Step::Print; }));
    // Saved is filled from SaveEdits under the same mutex, so the test takes it before reading.
    std::lock_guard l(s.M);
    ASSERT_EQ(s.Saved.size(), 1u);
    EXPECT_DOUBLE_EQ(s.Saved[0].L().ExposureEv, 0.3);
}

TEST_F(Workflow, AFailedRenderIsShownAndBackFromPrintRefillsReview) {
    auto& m = Make();
    s.Worst = "warn";
    ToProcessed();
    m.Next();
    // Set before the edit, so the render started by AddSpot is the one that fails.
    s.RenderThrows = true;
    m.AddSpot(10, 10);
    ASSERT_TRUE(Eventually([&] { return m.Review()->BusyText().startsWith(QStringLiteral("Uygulanamadı")); }));
    EXPECT_EQ(m.Review()->BusyText(), QStringLiteral("Uygulanamadı: ana kopya bozuk"));
    EXPECT_NE(LogText().find("düzeltme uygulanamadı"), std::string::npos);

    s.RenderThrows = false;
    // The failure does not lock the step: once rendering works again, Next reaches Print.
    m.Next();
    ASSERT_TRUE(Eventually([&] { return m.CurrentStep() == Step::Print; }));
    // A value that the open job does not have. Only refilling the panel on the way back can turn
    // it into "yellow".
    m.Review()->setOverallLevel(QStringLiteral("grey"));  // the panel as another job left it
    m.Back();
    EXPECT_EQ(m.CurrentStep(), Step::Review);
    EXPECT_EQ(m.Review()->OverallLevel(), QStringLiteral("yellow"));
}

TEST_F(Workflow, AnOverlappingOpeningLeavesOnlyTheNewestSource) {
    // The older folder has one frame and the newer has two, so the frame count alone tells which
    // source won.
    s.Folders = {{"/media/eski", {MakeFrame("x.jpg", 70, 1)}}, {"/media/yeni", s.CardFrames}};
    auto& m = Make();
    s.ListGate = std::make_shared<Latch>();
    m.OpenFolder(QStringLiteral("/media/eski"));
    auto first = s.ListGate;
    s.ListGate = nullptr;
    QSignalSpy scored(&m, &MainViewModel::AllScored);
    m.OpenFolder(QStringLiteral("/media/yeni"));
    ASSERT_TRUE(Eventually([&] { return scored.count() == 1; }));
    first->Open();
    QThreadPool::globalInstance()->waitForDone();
    // Handles events a little longer, so a late result of the older opening has its chance to
    // arrive before the checks.
    QTest::qWait(50);
    ASSERT_EQ(m.Compare()->Frames().size(), 2);
    EXPECT_EQ(m.Compare()->Frames()[0]->Name(), QStringLiteral("a"));
    // The label takes the last part of the folder's path.
    EXPECT_EQ(m.Source()->SourceLabel(), QStringLiteral("Klasör (yeni)"));
}

// Follows three persons through a move, a merge without effect and the confirmation, and checks
// that names, cards and numbers stay with the right person.
TEST_F(Workflow, GroupsKeepIdentityAndNumberingAcrossEdits) {
    s.CardFrames = {MakeFrame("1.jpg", 90, 1), MakeFrame("2.jpg", 80, 2), MakeFrame("3.jpg", 70, 3),
                    MakeFrame("4.jpg", 60, 4)};
    // Three persons with one frame each and a confidence, while the fourth frame belongs to
    // nobody. The title still counts it: 4 frames, 3 persons.
    s.Grouping =
        GroupingInfo{{{{"/kart/1.jpg"}, 0.55}, {{"/kart/2.jpg"}, 0.6}, {{"/kart/3.jpg"}, 0.9}}, {"/kart/4.jpg"}};
    auto& m = Make();
    OpenCard();
    ASSERT_EQ(m.CurrentStep(), Step::Groups);
    ASSERT_EQ(m.Groups()->Persons().size(), 3);
    // 0.55 is marked as low and 0.6 is not, so the limit itself lies outside the low range.
    EXPECT_TRUE(m.Groups()->Persons()[0]->LowConfidence());
    EXPECT_FALSE(m.Groups()->Persons()[1]->LowConfidence()) << "0.6 is not low";
    EXPECT_EQ(m.Groups()->GroupsTitle(), QStringLiteral("4 yeni karede 3 kişi bulundu"));
    m.Groups()->Persons()[2]->setName(QStringLiteral("Ayşe"));
    FrameVM* moved = m.Groups()->Persons()[1]->Frames()[0];
    // The moved card was the second person's only frame, so that person disappears. The third
    // moves up to index 2 and keeps the name given above.
    m.Groups()->MoveFrame(moved, m.Groups()->Persons()[0]);
    ASSERT_EQ(m.Groups()->Persons().size(), 2);
    EXPECT_EQ(m.Groups()->Persons()[1]->Index(), 2);
    EXPECT_EQ(m.Groups()->Persons()[1]->Name(), QStringLiteral("Ayşe"));
    EXPECT_TRUE(m.Groups()->Persons()[0]->Frames().contains(moved)) << "the card is moved, not copied";
    EXPECT_EQ(m.Groups()->GroupsTitle(), QStringLiteral("4 karede 2 kişi"));
    m.Groups()->MergeDown(m.Groups()->Persons()[1]);  // the last row: nothing
    EXPECT_EQ(m.Groups()->Persons().size(), 2);

    m.Next();  // confirms: family number, sub-jobs, first person
    // Confirming reserves 100 as the family number, and the sub-job adds the person's place:
    // "100-2".
    EXPECT_EQ(m.Groups()->Persons()[1]->SubJob(), QStringLiteral("100-2"));
    EXPECT_EQ(m.Groups()->CurrentPerson(), m.Groups()->Persons()[0]);
    // Marks the first person as finished by hand, which is enough to close the way back to Groups.
    m.Groups()->Persons()[0]->setIsDone(true);
    m.Back();
    EXPECT_EQ(m.CurrentStep(), Step::Compare) << "groups are fixed once a person is done";
}

TEST_F(Workflow, UpdateBannerFollowsThePhaseAndABusyActionNeverSticks) {
    auto& m = Make();
    s.Version = "2.1";
    // There is a version to offer, but in this phase the banner stays empty.
    s.Phase = 2;
    m.Update()->Refresh();
    EXPECT_TRUE(m.Update()->UpdateTitle().isNull());
    s.Phase = 1;
    m.Update()->Refresh();
    EXPECT_EQ(m.Update()->UpdateTitle(), QStringLiteral("Velmaro 2.1 yayımlandı"));
    EXPECT_EQ(m.Update()->UpdateAction(), QStringLiteral("İndir ve güncelle"));
    // The download fails by throwing, and the text of the exception is what ends up in the hint.
    s.DownloadFn = []() -> std::string { throw std::runtime_error("bağlantı koptu"); };
    auto* apply = qobject_cast<Command*>(m.Update()->ApplyUpdateCommand());
    apply->execute();
    // The command is enabled again only when the failed run has ended, so this also waits for the
    // worker's result.
    ASSERT_TRUE(Eventually([&] { return apply->canExecute(); }));
    EXPECT_FALSE(m.Update()->UpdateBusy());
    EXPECT_EQ(m.Update()->UpdateHint(), QStringLiteral("bağlantı koptu"));

    s.Phase = 3;
    // Outside Wait a job may be open, so Apply refuses and explains this in the hint; the same
    // call goes through in Wait below.
    m.SetStep(Step::Review);
    QSignalSpy exit(m.Update(), &UpdateBannerVM::ExitForUpdate);
    m.Update()->Apply();
    EXPECT_EQ(
        m.Update()->UpdateHint(),
        QStringLiteral("Şu an süren bir iş var. İşi bitirip ilk ekrana dönünce güncelleyebilirsiniz — acelesi yok."));
    m.SetStep(Step::Wait);
    m.Update()->Apply();
    ASSERT_TRUE(Eventually([&] { return exit.count() == 1; }));
    // Busy stays set on success, since the application is about to exit for the update.
    EXPECT_TRUE(m.Update()->UpdateBusy());
    m.Update()->Dismiss();
    // A dismissed banner must stay away even when the state is read again with the version and
    // phase unchanged.
    m.Update()->Refresh();
    EXPECT_TRUE(m.Update()->UpdateTitle().isNull());
}

}  // namespace
}  // namespace velmaro::app::vm::test
