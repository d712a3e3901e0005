/*
 * Drives the main view model over fake services to check package choice, processing status, family
 * grouping and the update banner. Scenarios set fields of the fake `s`, build the model, and then
 * act as the operator would. Work that runs on pool threads is awaited with Eventually before its
 * result is judged, and a Latch holds a worker still where the state in between matters. The
 * fake's counters and cancel list show what reached the services, so a test can tell a kept job
 * from one that was opened again. Job numbers start at 100 here, and expected texts such as 100-1
 * build on that.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QThread>
#include <atomic>

#include "viewmodels/WorkflowFakes.h"

namespace velmaro::app::vm::test {
namespace {

// Looks a card up by package id among the cards now shown. It returns nullptr when no card has the
// id, and the tests use the result unchecked, so a wrong id crashes the test instead of failing an
// expectation.
PackageCardVM* Card(MainViewModel& m, const std::string& id) {
    for (PackageCardVM* c : m.Package()->Packages())
        if (c->Package().Id == id) return c;
    return nullptr;
}

TEST_F(Workflow, PackageCardsKeysBadgesAndCopies) {
    s.PackageList.clear();
    // The loop counts from 1 while the cards are indexed from 0: p9 sits at index 8 and answers to
    // key 9, and p10 at index 9 has no key.
    for (int i = 1; i <= 10; ++i)
        s.PackageList.push_back(
            PackageDef{"p" + std::to_string(i), "Paket " + std::to_string(i), "", "10x15", {{"vesika", 2}}});
    // All ten packages list the same photo specification, so the official badge expected on the
    // first card cannot come from its contents.
    s.PackageList[0].Id = "bio";
    auto& m = Make();
    ASSERT_EQ(m.Package()->Packages().size(), 10);
    EXPECT_EQ(m.Package()->Packages()[8]->Key(), QStringLiteral("9"));
    EXPECT_EQ(m.Package()->Packages()[9]->Key(), QString()) << "the tenth card has no digit";
    EXPECT_EQ(m.Package()->Packages()[0]->Badge(), QStringLiteral("Resmî · biyometrik"));
    EXPECT_EQ(m.Package()->Packages()[1]->Badge(), QStringLiteral("Serbest rötuş"));
    EXPECT_EQ(m.Package()->Packages()[1]->Summary(), QStringLiteral("10x15 kâğıt"));
    // Nothing has been chosen yet, so the selection is still null, and a key without a card must
    // leave it that way.
    m.ChoosePackageKey(10);
    EXPECT_EQ(m.Package()->SelectedPackage(), nullptr);
    m.ChoosePackageKey(9);
    EXPECT_EQ(m.Package()->SelectedPackage(), m.Package()->Packages()[8]);
    EXPECT_TRUE(m.Package()->Packages()[8]->IsSelected());

    PackageCardVM* card = m.Package()->Packages()[2];
    // Goes past the limit on purpose: from 1 copy, 19 presses reach 20 and the other 6 must change
    // nothing. The loop down mirrors this and stops at 1, never at 0.
    for (int i = 0; i < 25; ++i)
        m.Package()->CopiesUp(card);
    EXPECT_EQ(card->Copies(), 20);
    for (int i = 0; i < 25; ++i)
        m.Package()->CopiesDown(card);
    EXPECT_EQ(card->Copies(), 1);
    EXPECT_EQ(card->CopiesText(), QStringLiteral("1 kâğıt"));
    // The command takes its card as a QObject pointer inside a QVariant, so the variant has to be
    // built with exactly that type. This repeats the direct CopiesUp call by way of the command.
    qobject_cast<Command*>(m.Package()->CopiesUpCommand())->execute(QVariant::fromValue<QObject*>(card));
    EXPECT_EQ(card->CopiesText(), QStringLiteral("2 kâğıt"));
}

TEST_F(Workflow, ARedGateDisablesTheBiometricCards) {
    // The single frame has a red gate, so no other frame on the card could make the biometric
    // package available.
    s.CardFrames = {MakeFrame("a.jpg", 90, 1, "red", 350)};
    auto& m = Make();
    OpenCard();
    m.Next();
    ASSERT_EQ(m.CurrentStep(), Step::Package);
    PackageCardVM *bio = Card(m, "bio"), *vesika = Card(m, "vesika");
    EXPECT_FALSE(bio->IsEnabled());
    EXPECT_EQ(bio->Note(), QStringLiteral("çözünürlük yetersiz (KIRMIZI kapı)"));
    EXPECT_TRUE(vesika->IsEnabled());
    EXPECT_EQ(vesika->Note(), QString());
    EXPECT_EQ(m.Package()->SelectedPackage(), vesika) << "the first enabled card is chosen";
    // The job for the card chosen automatically must be settled first. Otherwise the checks below
    // could not tell a refused choice from one still being worked on.
    ASSERT_TRUE(Eventually([&] { return m.Job() && !m.Processing(); }));
    m.ChoosePackage(bio);
    EXPECT_EQ(m.Package()->SelectedPackage(), vesika) << "a disabled card cannot be chosen";
    EXPECT_EQ(m.Job()->Package.Id, "vesika");
    // One opening in total: the automatic choice made it, and the refused click on the disabled
    // card added none.
    EXPECT_EQ(s.OpenCalls.load(), 1u);
}

// The copies live on the card and in the job; choosing the job's own card or
// a package whose photo specifications are processed already keeps the job.
TEST_F(Workflow, ChoosingAgainKeepsTheJobAndItsNumber) {
    // A second package with the biometric photo specification, so that switching from bio to bio2
    // can reuse the processed pictures while vesika cannot.
    s.PackageList.push_back(PackageDef{"bio2", "Biyometrik ikili", "", "10x15", {{"tr-biometric", 2}}});
    // The sheet warning is added as the last part of the package info line, after the sheet and
    // cell counts.
    s.SheetWarnings = {"kâğıtta boş yer kalıyor"};
    auto& m = Make();
    ToProcessed();
    ASSERT_EQ(m.Job()->No, "100");
    EXPECT_EQ(m.Package()->PackageInfo(), QStringLiteral("Biyometrik · 1 kâğıt · 4 hücre · kâğıtta boş yer kalıyor"));
    PackageCardVM *bio = Card(m, "bio"), *bio2 = Card(m, "bio2"), *vesika = Card(m, "vesika");
    // The job's copies go 1 to 2 here, stay 2 when the vesika card is raised, and reach 3 with the
    // next press on bio. Choosing bio again must not reset them.
    m.Package()->CopiesUp(bio);
    EXPECT_EQ(m.Job()->Copies, 2);
    EXPECT_EQ(m.Package()->PackageInfo(), QStringLiteral("Biyometrik · 2 kâğıt · 4 hücre · kâğıtta boş yer kalıyor"));
    m.Package()->CopiesUp(vesika);
    EXPECT_EQ(m.Job()->Copies, 2) << "another card's copies leave the job alone";
    m.Package()->CopiesUp(bio);
    m.ChoosePackage(bio);
    EXPECT_EQ(m.Job()->Copies, 3);

    // The job takes over the count of the newly chosen card. That card was never raised, so the
    // copies fall from 3 to 1 while the number stays 100.
    m.ChoosePackage(bio2);
    EXPECT_EQ(m.Job()->No, "100");
    EXPECT_EQ(m.Job()->Package.Id, "bio2");
    EXPECT_EQ(m.Job()->Copies, 1);
    EXPECT_EQ(s.OpenCalls.load(), 1u) << "nothing is opened or processed again";
    EXPECT_TRUE(s.CancelsSnapshot().empty());

    m.ChoosePackage(vesika);  // needs another photo specification
    // The package id belongs in the condition: the bio2 job is also present and processed, so the
    // first two parts alone could accept the old job.
    ASSERT_TRUE(Eventually([&] { return m.Job() && !m.Processing() && m.Job()->Package.Id == "vesika"; }));
    EXPECT_EQ(m.Job()->No, "101");
    // The old job is cancelled on a pool thread, which the new job's opening
    // and processing may overtake.
    ASSERT_TRUE(Eventually([&] { return !s.CancelsSnapshot().empty(); }));
    const auto cancels = s.CancelsSnapshot();
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(cancels[0], (std::pair<std::string, std::string>{"100", "paket değişti"}));
}

// Each case sets the worker's verdict or error and gives the status colour, the status text and
// the step reached afterwards. In the last case the verdict is pass but an error is set, and the
// error wins: red, and no advance.
TEST_F(Workflow, TheProcessingLineFollowsTheWorkerToItsVerdict) {
    const struct {
        std::string worst;
        std::optional<std::string> error;
        QString level, text;
        Step afterNext;
    } cases[] = {
        {"pass", std::nullopt, "green", "Zemin, WB, rötuş bitti 1,5 sn · uyum yeşil → doğrudan Bas", Step::Print},
        {"warn", std::nullopt, "yellow", "Zemin, WB, rötuş bitti 1,5 sn · uyum sarı → İşle ekranında durur",
         Step::Review},
        {"fail", std::nullopt, "red", "Zemin, WB, rötuş bitti 1,5 sn · uyum kırmızı → İşle ekranında durur",
         Step::Review},
        {"pass", std::string("Karede yüz bulunamadı"), "red", "İşlenemedi: Karede yüz bulunamadı", Step::Package},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        s.Worst = c.worst;
        s.ProcessError = c.error;
        // Every case needs its own closed latch, since the one before has been opened. It holds
        // the worker so that the grey status texts can be read before processing ends.
        s.ProcessGate = std::make_shared<Latch>();
        auto& m = Make();
        EXPECT_EQ(m.ProcessingText(), QStringLiteral("Paket seçince işleme arka planda başlar."));
        OpenCard();
        m.Next();
        EXPECT_TRUE(m.Processing());
        EXPECT_EQ(m.ProcessingLevel(), QStringLiteral("grey"));
        EXPECT_EQ(m.ProcessingText(), QStringLiteral("Zemin, beyaz dengesi, rötuş… arka planda"));
        m.Next();  // asks to go on once processing ends
        EXPECT_EQ(m.ProcessingText(), QStringLiteral("İşleniyor… bitince kendiliğinden ilerler."));
        EXPECT_EQ(m.CurrentStep(), Step::Package);
        s.ProcessGate->Open();
        ASSERT_TRUE(Eventually([&] { return !m.Processing(); }));
        EXPECT_EQ(m.ProcessingLevel(), c.level);
        EXPECT_EQ(m.ProcessingText(), c.text);
        // The step changes without a further Next, because the one pressed during processing is
        // remembered. For the error case this holds at once, as the step is Package already, so a
        // further Next is tried below.
        ASSERT_TRUE(Eventually([&] { return m.CurrentStep() == c.afterNext; }));
        if (c.error) {
            m.Next();
            EXPECT_EQ(m.CurrentStep(), Step::Package) << "a job without outputs does not advance";
        }
    }
    EXPECT_NE(LogText().find("seçim→işlendi "), std::string::npos);
}

// Opening fails on the service side. Processing must still end, or the window would wait for a job
// that never comes.
TEST_F(Workflow, AJobThatCannotBeOpenedLeavesTheCardChosenAndNoJob) {
    s.OpenThrows = true;
    auto& m = Make();
    OpenCard();
    m.Next();
    ASSERT_TRUE(Eventually([&] { return !m.Processing(); }));
    EXPECT_EQ(m.ErrorText(), QStringLiteral("İş açılamadı: arşiv açık değil"));
    EXPECT_FALSE(m.Job());
    EXPECT_EQ(m.Package()->SelectedPackage(), Card(m, "bio"));
    EXPECT_EQ(m.ProcessingText(), QStringLiteral("Zemin, beyaz dengesi, rötuş… arka planda"))
        << "the status stays as it was";
}

// Adds a ready family card to the Workflow fixture. A test with other frames or groups sets them
// itself and skips OpenFamily.
class Groups : public Workflow {
protected:
    // Three persons and one frame without a face, grouped and shown.
    void OpenFamily() {
        s.CardFrames = {MakeFrame("1.jpg", 90, 1), MakeFrame("2.jpg", 80, 2), MakeFrame("3.jpg", 70, 3),
                        MakeFrame("4.jpg", 60, 4), MakeFrame("5.jpg", 50, 5)};
        // The confidences straddle the low mark: 0.55 is flagged, 0.8 and 0.9 are not. The last
        // group has no frames and must vanish despite its confidence of 1, and the separate list
        // holds the frame without a face.
        s.Grouping = GroupingInfo{
            {{{"/kart/1.jpg", "/kart/2.jpg"}, 0.55}, {{"/kart/3.jpg"}, 0.8}, {{"/kart/4.jpg"}, 0.9}, {{}, 1}},
            {"/kart/5.jpg"}};
        Make();
        OpenCard();
        // A failed ASSERT leaves only this helper, not the test that called it, so the caller
        // would go on with the wrong step.
        ASSERT_EQ(vm->CurrentStep(), Step::Groups);
    }
};

TEST_F(Groups, GroupingMarksLowConfidenceAndEditsKeepTheNoPersonGroup) {
    OpenFamily();
    auto& m = *vm;
    ASSERT_EQ(m.Groups()->Persons().size(), 3) << "an empty group is dropped";
    EXPECT_TRUE(m.Groups()->MultiPerson());
    EXPECT_TRUE(m.Groups()->Persons()[0]->LowConfidence());
    // The low confidence of a group is passed on to each of its frames, while the next group and
    // its frame stay unmarked.
    for (FrameVM* f : m.Groups()->Persons()[0]->Frames())
        EXPECT_TRUE(f->LowConfidence());
    EXPECT_FALSE(m.Groups()->Persons()[1]->LowConfidence());
    EXPECT_FALSE(m.Groups()->Persons()[1]->Frames()[0]->LowConfidence());
    EXPECT_EQ(m.Groups()->NotPerson()->Frames().size(), 1);
    EXPECT_EQ(m.Groups()->GroupsTitle(), QStringLiteral("5 yeni karede 3 kişi bulundu"));
    EXPECT_EQ(m.Groups()->Persons()[0]->Info(), QStringLiteral("2 kare · 12:00:01–12:00:02"));
    EXPECT_EQ(m.Groups()->Persons()[0]->ChipText(), QStringLiteral("Kişi 1"));
    m.Groups()->Persons()[0]->setName(QStringLiteral("Ali"));
    EXPECT_EQ(m.Groups()->Persons()[0]->ChipText(), QStringLiteral("Kişi 1 · Ali"));
    EXPECT_NE(LogText().find("gruplama: 3 kişi, 1 yüzsüz; kart→gruplar "), std::string::npos);

    for (FrameVM* f : m.Groups()->Persons()[0]->Frames())
        f->setIsPicked(true);
    m.Groups()->SplitPicked(m.Groups()->Persons()[0]);
    EXPECT_EQ(m.Groups()->Persons().size(), 3) << "every frame picked: nothing to split off";
    EXPECT_EQ(m.Groups()->DragHint(),
              QStringLiteral("Bölmek için önce satırdaki karelere tıklayıp işaretleyin, sonra Böl…"));
    // With one of the two frames unpicked, the split has something to leave behind: the frame
    // still picked moves into a new group.
    m.Groups()->Persons()[0]->Frames()[0]->setIsPicked(false);
    m.Groups()->SplitPicked(m.Groups()->Persons()[0]);
    ASSERT_EQ(m.Groups()->Persons().size(), 4);
    // The new group comes directly after the one it was split from and the later ones move down,
    // so the frame of 4.jpg is now at index 3.
    EXPECT_EQ(m.Groups()->Persons()[1]->Index(), 2);
    EXPECT_EQ(m.Groups()->Persons()[1]->Frames().size(), 1);
    EXPECT_FALSE(m.Groups()->Persons()[1]->Frames()[0]->IsPicked());
    EXPECT_EQ(m.Groups()->GroupsTitle(), QStringLiteral("5 karede 4 kişi"));

    m.Groups()->MoveFrame(m.Groups()->NotPerson()->Frames()[0], m.Groups()->Persons()[3]);
    EXPECT_TRUE(m.Groups()->NotPerson()->Frames().isEmpty());
    EXPECT_EQ(m.Groups()->Persons()[3]->Frames().size(), 2);
    // Both frames of the group, 4.jpg and the one just moved in, go to the no-person group, and
    // the emptied person is removed: 4 persons become 3.
    m.Groups()->MarkNotPerson(m.Groups()->Persons()[3]);
    EXPECT_EQ(m.Groups()->NotPerson()->Frames().size(), 2);
    EXPECT_EQ(m.Groups()->Persons().size(), 3);
    m.Groups()->AllOnePerson();
    ASSERT_EQ(m.Groups()->Persons().size(), 1);
    EXPECT_EQ(m.Groups()->Persons()[0]->Frames().size(), 3);
    EXPECT_EQ(m.Groups()->NotPerson()->Frames().size(), 2) << "the no-person frames stay apart";
    // The title counts all frames on the card: 3 of the merged person plus 2 without a person.
    EXPECT_EQ(m.Groups()->GroupsTitle(), QStringLiteral("5 karede 1 kişi"));

    // One group left: the family number is still reserved, the frames are
    // compared as one person's.
    m.Next();
    EXPECT_EQ(m.CurrentStep(), Step::Compare);
    EXPECT_FALSE(m.Groups()->MultiPerson());
    EXPECT_EQ(m.Compare()->Frames().size(), 3);
    EXPECT_EQ(m.WindowTitle(), QStringLiteral("Velmaro — Aile işi 100"));
}

// Grouping a large card takes seconds, so it runs off the UI thread; a result
// that arrives after another card was opened is dropped.
TEST_F(Workflow, GroupingRunsOnAWorkerAndALateResultIsDropped) {
    s.CardFrames = {MakeFrame("1.jpg", 90, 1), MakeFrame("2.jpg", 80, 2)};
    s.Grouping = GroupingInfo{{{{"/kart/1.jpg"}, 0.9}, {{"/kart/2.jpg"}, 0.9}}, {}};
    auto gate = std::make_shared<Latch>();
    // Atomic because the hook below runs on pool threads while the test reads these values on the
    // UI thread.
    std::atomic<int> calls{0};
    std::atomic<bool> onUiThread{false};
    s.OnGroup = [&, gate] {
        const bool ui = QThread::currentThread() == QCoreApplication::instance()->thread();
        if (ui) onUiThread = true;
        if (++calls == 1 && !ui) gate->Wait();  // the first card's grouping is slow (never stalls the UI thread)
    };
    // Opens the latch on every way out. If an ASSERT returned early, the first worker would
    // otherwise wait forever and block anything that waits for the pool.
    const ScopeExit open([gate] { gate->Open(); });
    auto& m = Make();
    QSignalSpy scored(&m, &MainViewModel::AllScored);
    m.OpenFolder(QStringLiteral("/media/x/DCIM/"));
    ASSERT_TRUE(Eventually([&] { return calls == 1; }));
    EXPECT_EQ(m.CurrentStep(), Step::Compare) << "the window goes on while the first card is grouped";

    // The second card is grouped as one person, the first as two. A late result that was wrongly
    // accepted would therefore show up as persons in the list.
    s.Grouping = GroupingInfo{{{{"/kart/1.jpg", "/kart/2.jpg"}, 0.9}}, {}};
    m.OpenFolder(QStringLiteral("/media/y/DCIM/"));
    // The first card's grouping is still held, so this single signal belongs to the second card.
    ASSERT_TRUE(Eventually([&] { return scored.count() == 1; }));
    gate->Open();
    QThreadPool::globalInstance()->waitForDone();
    // Waiting for the pool only ends the worker. Its result may still be queued for the UI thread
    // and has to be delivered before the checks can show that it was dropped.
    QCoreApplication::processEvents();
    EXPECT_EQ(scored.count(), 1);
    EXPECT_EQ(m.CurrentStep(), Step::Compare);
    EXPECT_TRUE(m.Groups()->Persons().isEmpty());
    EXPECT_FALSE(onUiThread);
}

TEST_F(Groups, PersonsAreWorkedOneAfterAnother) {
    OpenFamily();
    auto& m = *vm;
    m.Next();
    ASSERT_EQ(m.CurrentStep(), Step::Compare);
    EXPECT_TRUE(m.ShowPersonStrip());
    // Sub-job numbers are the family number plus the person's place, so the three persons get
    // 100-1 to 100-3.
    EXPECT_EQ(m.Groups()->Persons()[0]->SubJob(), QStringLiteral("100-1"));
    EXPECT_EQ(m.Groups()->Persons()[2]->SubJob(), QStringLiteral("100-3"));
    EXPECT_EQ(m.Groups()->Persons()[0]->Info(), QStringLiteral("2 kare · 12:00:01–12:00:02 · alt iş 100-1"));
    EXPECT_EQ(m.Groups()->CurrentPerson(), m.Groups()->Persons()[0]);
    EXPECT_EQ(m.Compare()->Frames().size(), 2);

    m.Next();  // the first person's job opens under its sub-job number
    ASSERT_TRUE(Eventually([&] { return m.Job() && !m.Processing(); }));
    EXPECT_EQ(m.Job()->No, "100-1");
    // Leaving a person whose job is open but not done drops that job and cancels it under its
    // sub-job number.
    m.NextPerson();
    EXPECT_EQ(m.Groups()->CurrentPerson(), m.Groups()->Persons()[1]);
    EXPECT_TRUE(m.Groups()->Persons()[1]->IsCurrent());
    EXPECT_FALSE(m.Groups()->Persons()[0]->IsCurrent());
    EXPECT_FALSE(m.Job());
    // The first person has two frames, so a different count proves the switch before the caption
    // is compared with the new count.
    ASSERT_NE(m.Compare()->Frames().size(), 2);
    EXPECT_TRUE(m.Compare()->CompareCaption().startsWith(QStringLiteral("%1 kare,").arg(m.Compare()->Frames().size())))
        << "the compare texts are the new person's: " << m.Compare()->CompareCaption().toStdString();
    ASSERT_TRUE(Eventually([&] { return s.CancelsSnapshot().size() == 1; }));
    EXPECT_EQ(s.CancelsSnapshot()[0], (std::pair<std::string, std::string>{"100-1", "sonraki kişiye geçildi"}));

    // With the first person done, moving on from the last wraps round, skips index 0 and lands on
    // index 1.
    m.Groups()->Persons()[0]->setIsDone(true);
    m.NextPerson();
    EXPECT_EQ(m.Groups()->CurrentPerson(), m.Groups()->Persons()[2]);
    m.NextPerson();
    EXPECT_EQ(m.Groups()->CurrentPerson(), m.Groups()->Persons()[1])
        << "from the last group back to the first not done";
    m.Groups()->Persons()[2]->setIsDone(true);
    m.NextPerson();
    EXPECT_EQ(m.Groups()->CurrentPerson(), m.Groups()->Persons()[1]) << "every other group done: nothing";
}

// The compare texts speak of the person on screen: a switch brings that person's
// frame count and head sizes, and a person without a measured head has no gate line.
TEST_F(Groups, APersonSwitchShowsThatPersonsCompareTexts) {
    // Each person gets a different gate outcome: two yellow frames, one green, and one with no
    // gate level at all.
    s.CardFrames = {MakeFrame("1.jpg", 90, 1, "yellow", 368), MakeFrame("2.jpg", 80, 2, "yellow", 368),
                    MakeFrame("3.jpg", 70, 3, "green", 786),
                    Shaped(MakeFrame("4.jpg", 60, 4), [](FrameSnapshot& f) { f.GateLevel.reset(); })};
    s.Grouping =
        GroupingInfo{{{{"/kart/1.jpg", "/kart/2.jpg"}, 0.9}, {{"/kart/3.jpg"}, 0.9}, {{"/kart/4.jpg"}, 0.9}}, {}};
    Make();
    OpenCard();
    auto& m = *vm;
    m.Next();
    ASSERT_EQ(m.CurrentStep(), Step::Compare);
    // The rows follow the order of the groups, because the loop moves on by one person per row.
    // The fraction counts green frames among the person's frames: 0 / 2 for two yellow ones, 1 / 1
    // for the green one.
    const struct {
        const char* caption;
        QString gate, detail;
    } persons[] = {
        {"2 kare,", QStringLiteral("SARI  0 / 2"), QStringLiteral("Baş 368–368 px; resmî baskı için yetersiz.")},
        {"1 kare,", QStringLiteral("YEŞİL  1 / 1"),
         QStringLiteral("Baş 786–786 px; 300 dpi baskıya yeter; RAW ya da yakın kadraj önerilir.")},
        {"1 kare,", QStringLiteral("—"), QString()},
    };
    for (const auto& p : persons) {
        SCOPED_TRACE(p.caption);
        EXPECT_TRUE(m.Compare()->CompareCaption().startsWith(QString::fromUtf8(p.caption)))
            << m.Compare()->CompareCaption().toStdString();
        EXPECT_EQ(m.Compare()->GateSummary(), p.gate);
        EXPECT_EQ(m.Compare()->GateDetail(), p.detail);
        m.NextPerson();
    }
}

TEST_F(Workflow, UpdateBannerPhasesDismissalAndTheManualCheck) {
    auto& m = Make();
    s.Version = "2.1";
    s.Phase = 3;
    m.Update()->Refresh();
    EXPECT_EQ(m.Update()->UpdateTitle(), QStringLiteral("Velmaro 2.1 hazır"));
    EXPECT_EQ(m.Update()->UpdateAction(), QStringLiteral("Yeniden başlat ve güncelle"));
    EXPECT_EQ(m.Update()->UpdateNotes(), QStringLiteral("notlar"));

    // In this phase the action only asks for the download page to be opened, hence one signal and
    // no download.
    s.Phase = 4;
    m.Update()->Refresh();
    EXPECT_EQ(m.Update()->UpdateTitle(), QStringLiteral("Velmaro 2.1 yayımlandı"));
    EXPECT_EQ(m.Update()->UpdateAction(), QStringLiteral("İndirme sayfasını aç"));
    QSignalSpy page(m.Update(), &UpdateBannerVM::OpenDownloadPage);
    qobject_cast<Command*>(m.Update()->ApplyUpdateCommand())->execute();
    EXPECT_EQ(page.count(), 1);
    EXPECT_EQ(s.Downloads.load(), 0);

    // A dismissal holds for the version that was showing. 2.1 stays hidden after a refresh, while
    // 2.2 brings the banner back.
    s.Phase = 1;
    m.Update()->Dismiss();
    m.Update()->Refresh();
    EXPECT_TRUE(m.Update()->UpdateTitle().isNull());
    s.Version = "2.2";
    m.Update()->Refresh();
    EXPECT_EQ(m.Update()->UpdateTitle(), QStringLiteral("Velmaro 2.2 yayımlandı"));
    m.Update()->Dismiss();
    m.Update()->CheckManual();
    EXPECT_EQ(m.BannerText(), QStringLiteral("Güncellemeler denetleniyor…"));
    EXPECT_FALSE(m.BannerIsResume());
    ASSERT_TRUE(Eventually([&] { return m.BannerText() == QStringLiteral("Güncel."); }));
    EXPECT_EQ(m.Update()->UpdateTitle(), QStringLiteral("Velmaro 2.2 yayımlandı"))
        << "a manual check shows a dismissed release again";

    // A second press while the download runs does nothing.
    auto gate = std::make_shared<Latch>();
    // Holds the download open so that the busy state and its hint can be seen, and so that the
    // second press surely falls within it.
    s.DownloadFn = [gate] {
        gate->Wait();
        return std::string("İndirildi.");
    };
    auto* apply = qobject_cast<Command*>(m.Update()->ApplyUpdateCommand());
    apply->execute();
    EXPECT_TRUE(m.Update()->UpdateBusy());
    EXPECT_EQ(m.Update()->UpdateHint(), QStringLiteral("İndiriliyor…"));
    // Calls Apply directly, past the command, so the guard against a second download has to be in
    // Apply itself.
    m.Update()->Apply();
    gate->Open();
    ASSERT_TRUE(Eventually([&] { return !m.Update()->UpdateBusy(); }));
    EXPECT_EQ(s.Downloads.load(), 1);
    EXPECT_EQ(m.Update()->UpdateHint(), QString()) << "the banner is recomputed after the download";
    EXPECT_TRUE(apply->canExecute());
}

}  // namespace
}  // namespace velmaro::app::vm::test
