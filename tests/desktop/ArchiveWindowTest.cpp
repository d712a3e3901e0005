// The archive window over a generated archive: search as you type on a
// worker, filters, the job card, reprints and the data-protection deletion.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTimer>

#include "app/controls/Binding.h"
#include "app/views/ArchiveDialog.h"
#include "app/views/ArchiveWindow.h"
#include "app/views/DigitalSendDialog.h"
#include "app/views/MainWindow.h"
#include "archive/DeliveryLog.h"
#include "desktop/ArchiveFixture.h"
#include "desktop/FakeViewModel.h"

namespace velmaro::ui {
namespace {

// Files three jobs before each test: two printed ones and a draft. Their customers differ in what
// they put to the test: Turkish letters, markup in a name and an empty phone number.
class ArchiveWindowTest : public testing::ArchiveTest {
protected:
    ArchiveWindowTest() {
        sule_ = MakeJob("Şule Yılmaz", "+90 (532) 123 45 67");
        ali_ = MakeJob("Ali <b>Demir</b>", "05551234567");
        // The only job in state "taslak", so the filter for open jobs must find exactly this one.
        draft_ = MakeJob("Ayşe Kaya", "", "taslak");
    }
    // A shown window after its first search.
    std::unique_ptr<ArchiveWindow> Open(const QString& text = {}) {
        auto window = std::make_unique<ArchiveWindow>(Port(), nullptr, text);
        // Attached before the window is shown, so the first search is counted however quickly it
        // ends.
        QSignalSpy searched(window.get(), &ArchiveWindow::Searched);
        window->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return searched.count() >= 1; }));
        return window;
    }
    QStringList Numbers(const ArchiveWindow& w) {
        QStringList numbers;
        for (const auto& row : w.Rows())
            numbers << QString::fromStdString(row.JobNo);
        return numbers;
    }
    // Looks the button up by object name in the card's present widget. The widget is fetched anew
    // on each call, so no pointer is held across a change of selection.
    QPushButton* CardButton(ArchiveWindow& w, const char* name) {
        return w.findChild<QScrollArea*>(QStringLiteral("Card"))
            ->widget()
            ->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    // Collects the texts of all labels in the card. The card may itself be a single label, as when
    // no job is selected, and findChildren lists only descendants, so that label is taken by the
    // cast.
    QStringList CardTexts(ArchiveWindow& w) {
        QWidget* card = w.findChild<QScrollArea*>(QStringLiteral("Card"))->widget();
        QStringList texts;
        if (auto* only = qobject_cast<QLabel*>(card)) texts << only->text();
        for (QLabel* l : card->findChildren<QLabel*>())
            texts << l->text();
        return texts;
    }
    // Goes by job number, so the tests need not know the order of the rows. When no row matches,
    // the selection stays as it was.
    void Select(ArchiveWindow& w, const archive::JobRow& row) {
        for (int i = 0; i < static_cast<int>(w.Rows().size()); ++i)
            if (w.Rows()[static_cast<size_t>(i)].JobNo == row.JobNo) w.List()->setCurrentRow(i);
    }

    archive::JobRow sule_, ali_, draft_;
};

// Everything but digits is dropped, then the first four and the last four are shown: "+90 (532)
// 123 45 67" becomes 905321234567 and is shown as "9053 ••• 45 67". Eight digits are the shortest
// number that gets the dots; seven are shown whole, and a text without digits or no phone at all
// gives a dash.
TEST(ArchivePhoneMask, KeepsOnlyDigitsAndHidesTheMiddle) {
    const struct {
        std::optional<std::string> phone;
        const char* shown;
    } cases[] = {{"+90 (532) 123 45 67", "9053 ••• 45 67"},
                 {"05551234567", "0555 ••• 45 67"},
                 {"12345678", "1234 ••• 56 78"},
                 {"1234567", "1234567"},
                 {"tel yok", "—"},
                 {std::nullopt, "—"}};
    for (const auto& c : cases)
        EXPECT_EQ(app::vm::ArchiveViewModel::MaskPhone(c.phone), QString::fromUtf8(c.shown))
            << c.phone.value_or("<none>");
}

TEST_F(ArchiveWindowTest, SearchesAsYouTypeAndKeepsTheSelectedJob) {
    auto w = Open();
    EXPECT_EQ(Numbers(*w).size(), 3);
    Select(*w, sule_);
    const QString base =
        QString::fromStdString(Archive().ArchiveBase() ? Archive().ArchiveBase()->string() : "erişilemez");
    // The search time in the middle changes from run to run, so the start and the end of the line
    // are checked apart.
    EXPECT_TRUE(w->StatusText().startsWith(QStringLiteral("3 sonuç · "))) << w->StatusText().toStdString();
    EXPECT_TRUE(w->StatusText().endsWith(QStringLiteral(" ms · arşivde 3 iş · kök ") + base))
        << w->StatusText().toStdString();

    // A new spy, so the search made by Open() is not counted with the typed one.
    QSignalSpy searched(w.get(), &ArchiveWindow::Searched);
    // Typed without the cedilla, it must still find "Şule".
    QTest::keyClicks(w->SearchBox(), QStringLiteral("sule"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return searched.count() >= 1; }));
    EXPECT_EQ(searched.count(), 1);  // the keys within the pause make one search
    EXPECT_EQ(Numbers(*w), QStringList{QString::fromStdString(sule_.JobNo)});
    EXPECT_TRUE(w->StatusText().startsWith(QStringLiteral("1 sonuç \"sule\" için · ")))
        << w->StatusText().toStdString();
    // The job chosen before the search is now the only row, and it must be selected still.
    EXPECT_EQ(w->List()->currentRow(), 0);
    EXPECT_TRUE(CardTexts(*w).contains(QStringLiteral("İş ") + QString::fromStdString(sule_.JobNo)));

    // A search that no longer holds the job: the first row; none at all: "Bir iş seçin".
    w->SearchBox()->setText(QStringLiteral("olmayan"));
    // The spy goes on counting from the typed search, so this one is the second.
    ASSERT_TRUE(QTest::qWaitFor([&] { return searched.count() == 2; }));
    EXPECT_TRUE(CardTexts(*w).contains(QStringLiteral("Bir iş seçin")));
    // Blank text: no quoted part.
    w->SearchBox()->setText(QStringLiteral("  "));
    ASSERT_TRUE(QTest::qWaitFor([&] { return searched.count() == 3; }));
    EXPECT_TRUE(w->StatusText().startsWith(QStringLiteral("3 sonuç · ")));
}

TEST_F(ArchiveWindowTest, AnOlderSearchFinishingLateIsNotShown) {
    auto w = Open();
    QSignalSpy searched(w.get(), &ArchiveWindow::Searched);
    // Both searches wait behind a busy worker, then finish in order: the older one is dropped.
    QThreadPool* pool = QThreadPool::globalInstance();
    // The global pool is shared by the whole process, so its thread count is put back once the
    // searches are through.
    const int threads = pool->maxThreadCount();
    // With a single thread, the task below holds up both searches until it is released.
    pool->setMaxThreadCount(1);
    std::atomic<bool> release{false};
    // The task refers to the local flag, so waitForDone must return before the test leaves this
    // scope.
    pool->start([&release] {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    // Keeps setText from starting searches of its own, so the two Run() calls are the only ones
    // and the count below can be exact.
    w->SearchBox()->blockSignals(true);
    w->SearchBox()->setText(QStringLiteral("ali"));
    w->Run();
    w->SearchBox()->setText(QStringLiteral("ayşe"));
    w->Run();
    w->SearchBox()->blockSignals(false);
    EXPECT_EQ(searched.count(), 0);  // the window went on while both waited
    release = true;
    pool->waitForDone();
    pool->setMaxThreadCount(threads);
    // Results reach the window through the event loop. The wait also gives the older result time
    // to turn up, so a count of 1 means it was really dropped and not just late.
    QTest::qWait(50);
    QApplication::processEvents();
    EXPECT_EQ(searched.count(), 1);
    EXPECT_EQ(Numbers(*w), QStringList{QString::fromStdString(draft_.JobNo)});
}

// Only one quick filter holds at a time: clicking another moves the choice to it, clicking the
// active one again clears it, which reads as nullopt.
TEST_F(ArchiveWindowTest, QuickFiltersToggleAndProductsSearchByIdOrWord) {
    auto w = Open();
    auto* today = w->findChild<QPushButton*>(QStringLiteral("Filter-bugun"));
    auto* week = w->findChild<QPushButton*>(QStringLiteral("Filter-hafta"));
    auto* open = w->findChild<QPushButton*>(QStringLiteral("Filter-yarim"));
    QTest::mouseClick(today, Qt::LeftButton);
    EXPECT_EQ(w->Filter(), QStringLiteral("bugun"));
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_EQ(w->Filter(), QStringLiteral("yarim"));
    EXPECT_FALSE(today->isChecked());
    QSignalSpy searched(w.get(), &ArchiveWindow::Searched);
    ASSERT_TRUE(QTest::qWaitFor([&] { return searched.count() >= 1; }));
    EXPECT_EQ(Numbers(*w), QStringList{QString::fromStdString(draft_.JobNo)});
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_EQ(w->Filter(), std::nullopt);
    EXPECT_FALSE(week->isChecked() || open->isChecked());

    QComboBox* product = w->ProductBox();
    EXPECT_EQ(product->itemText(0), QStringLiteral("Tüm ürünler"));
    // Item 0 stands for all products, so package 0 is at item 1. The item data, not the visible
    // text, carries the id or the word.
    EXPECT_EQ(product->itemData(1).toString(), QString::fromStdString(Services().Packages.Packages()[0].Id));
    EXPECT_EQ(product->itemData(product->count() - 1).toString(), QStringLiteral("duvar"));
}

TEST_F(ArchiveWindowTest, TheCardOffersReprintsOnlyForFinishedJobsAndLoadsPictures) {
    auto w = Open();
    Select(*w, draft_);
    EXPECT_FALSE(CardButton(*w, "ReprintSame")->isEnabled());
    EXPECT_FALSE(CardButton(*w, "Digital")->isEnabled());
    // A draft already holds a person's data, so deletion stays available while reprint and sending
    // do not.
    EXPECT_TRUE(CardButton(*w, "DeletePerson")->isEnabled());
    Select(*w, sule_);
    EXPECT_TRUE(CardButton(*w, "ReprintSame")->isEnabled());
    EXPECT_TRUE(CardButton(*w, "OpenFolder")->isEnabled());
    EXPECT_FALSE(CardButton(*w, "ReprintOther")->isEnabled());  // no master copy to crop again
    EXPECT_TRUE(CardTexts(*w).contains(QStringLiteral("Şule Yılmaz")));
    bool masked = false;
    // The phone is the end of a longer line, so the end is compared, not the whole text.
    for (const QString& t : CardTexts(*w))
        masked = masked || t.endsWith(QStringLiteral("telefon 9053 ••• 45 67"));
    EXPECT_TRUE(masked);
    // Names and texts from the archive are shown as they are, never read as markup.
    for (QLabel* label : w->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    // The row pictures come from the workers.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->Thumbnail(0).isNull(); }));
    // The longer side is scaled to 240: the fixture's photo of 413 x 531 comes out at about 187 x
    // 240.
    EXPECT_EQ(std::max(w->Thumbnail(0).width(), w->Thumbnail(0).height()), 240);
}

// Follows three reprints in one window: one that succeeds, one that fails and one started from the
// keyboard. The spies count on across them, so each wait expects one more than the last.
TEST_F(ArchiveWindowTest, AReprintEndsWithItsResultLineEvenWhenItFails) {
    auto w = Open();
    QSignalSpy finished(w.get(), &ArchiveWindow::Finished);
    QSignalSpy messages(w.get(), &ArchiveWindow::Message);
    Select(*w, sule_);
    QTest::mouseClick(CardButton(*w, "ReprintSame"), Qt::LeftButton);
    // Holds right after the click: the line is set before the work ends, and the result replaces
    // it.
    EXPECT_EQ(w->StatusText(), QStringLiteral("Tekrar baskı hazırlanıyor…"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 30000));
    const QString done = QStringLiteral("İş ") + QString::fromStdString(sule_.JobNo) +
                         QStringLiteral(" tekrar baskı PDF'i kaydedildi: ");
    EXPECT_TRUE(w->StatusText().startsWith(done)) << w->StatusText().toStdString();
    EXPECT_TRUE(w->StatusText().endsWith(QStringLiteral(" sn)")));
    ASSERT_EQ(messages.count(), 1);
    // A successful reprint also leaves an entry in the job's own delivery log, and it must be the
    // latest.
    EXPECT_EQ(archive::DeliveryLog::Read(FolderOf(sule_)).back().Kind, "tekrar-baski");

    // A package on a paper nobody knows fails after the preparation: shown, not left "hazırlanıyor".
    app::PackageDef odd{"garip", "Garip", "", "yok-boyle-kagit", {{"tr-biometric", 1}}};
    // Called directly, because this package exists only in the test and the card cannot offer it.
    w->Reprint(sule_, odd, true, std::nullopt, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 2; }, 30000));
    EXPECT_TRUE(w->StatusText().startsWith(QStringLiteral("Tekrar basılamadı: "))) << w->StatusText().toStdString();
    // A failure sends a message too, so the count goes from 1 to 2.
    EXPECT_EQ(messages.count(), 2);

    // Ctrl+P reprints the selected row with its own package, a draft too; Esc closes.
    Select(*w, draft_);
    // Sent to the list, where the focus is while browsing. The shortcut works for a draft although
    // ReprintSame is disabled on its card.
    QTest::keyClick(w->List(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(w->StatusText(), QStringLiteral("Tekrar baskı hazırlanıyor…"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 3; }, 30000));
    EXPECT_TRUE(w->StatusText().startsWith(QStringLiteral("İş ") + QString::fromStdString(draft_.JobNo)));
    QTest::keyClick(w->List(), Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(ArchiveWindowTest, DeletingWithoutAReachableRootRemovesTheLocalCopyAndTheRow) {
    app::testing::WriteFile(dir_ / "dosya", "klasör değil");
    // A path below a plain file can never become a folder, so the root stays out of reach whatever
    // rights the test has.
    Services().Settings.ArchiveRoot = (dir_ / "dosya" / "kok").string();
    Services().Settings.ArchiveId.reset();
    // Opening again makes the new root take effect. It must succeed without a root, since the
    // local copies are still there to work with.
    ASSERT_TRUE(Services().OpenArchive());
    ASSERT_FALSE(Archive().ArchiveBase());
    auto w = Open();
    EXPECT_TRUE(w->StatusText().endsWith(QStringLiteral(" iş · kök erişilemez"))) << w->StatusText().toStdString();
    Select(*w, ali_);
    // Asked for before the deletion, because the lookup needs the job's row.
    const auto folder = FolderOf(ali_);
    QSignalSpy finished(w.get(), &ArchiveWindow::Finished);
    // Must be scheduled before the click: the click opens a modal dialog and does not return until
    // it is answered from within the dialog's own event loop.
    testing::AnswerNextDialog(QStringLiteral("Kalıcı olarak sil"));
    QTest::mouseClick(CardButton(*w, "DeletePerson"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }));
    EXPECT_EQ(w->StatusText(),
              QStringLiteral("İş ") + QString::fromStdString(ali_.JobNo) +
                  QStringLiteral(" bu bilgisayardan silindi; arşiv kökü erişilemez, bağlanınca silinecek."));
    // The local copy goes at once; only the deletion at the root waits for a connection, as the
    // status line says.
    EXPECT_FALSE(std::filesystem::exists(folder));
    // Waits for the search that follows the deletion, since the list is current only after it.
    QSignalSpy searched(w.get(), &ArchiveWindow::Searched);
    ASSERT_TRUE(QTest::qWaitFor([&] { return searched.count() >= 1; }));
    EXPECT_FALSE(Numbers(*w).contains(QString::fromStdString(ali_.JobNo)));
    // The selected job is gone, so the selection falls to the first row.
    EXPECT_EQ(w->List()->currentRow(), 0);
}

// A second OnArchive must bring back the open window, not add another. The window is a child of
// the main window but still a top-level one, which is why findChildren can count it.
TEST_F(ArchiveWindowTest, TheMainWindowKeepsOneArchiveWindowAndShowsItsMessagesInTheBanner) {
    testing::FakeViewModel vm;
    MainWindow main(&vm);
    main.SetArchivePort(Port());
    main.OnArchive();
    main.OnArchive();
    const auto windows = main.findChildren<ArchiveWindow*>();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_TRUE(windows[0]->isWindow());
    // Set beforehand so the test can see it cleared: an ordinary message must not be taken for an
    // offer to resume.
    vm.setProperty("BannerIsResume", true);
    // Emitted by hand to check only the connection to the banner, without running a reprint.
    emit windows[0]->Message(QStringLiteral("İş 1 tekrar basıldı"));
    EXPECT_EQ(vm.property("BannerText").toString(), QStringLiteral("İş 1 tekrar basıldı"));
    EXPECT_FALSE(vm.property("BannerIsResume").toBool());
    windows[0]->close();
    QTest::qWait(10);
    // Carries out the deletion that closing has posted, so the count below does not find the
    // closed window.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(main.findChildren<ArchiveWindow*>().isEmpty());
    main.OnArchive();  // forgotten when closed: a new one
    EXPECT_EQ(main.findChildren<ArchiveWindow*>().size(), 1);
}

// The archive window takes the window size of the command line, up to its own largest.
TEST_F(ArchiveWindowTest, TheArchiveWindowOpensAtTheCommandLinesSizeUpToItsLargest) {
    const struct {
        QSize asked;
        QSize shown;
    } cases[] = {{{1100, 700}, {1100, 700}}, {{1920, 1080}, {1366, 860}}, {{1200, 1000}, {1200, 860}}};
    // Width and height are limited separately: 1920 x 1080 is cut on both sides to 1366 x 860,
    // while 1200 x 1000 keeps its width and loses only height.
    for (const auto& c : cases) {
        testing::FakeViewModel vm;
        MainWindowOptions options;
        options.Width = c.asked.width();
        options.Height = c.asked.height();
        MainWindow main(&vm, options);
        main.SetArchivePort(Port());
        main.OnArchive();
        const auto windows = main.findChildren<ArchiveWindow*>();
        ASSERT_EQ(windows.size(), 1);
        EXPECT_EQ(windows[0]->size(), c.shown) << c.asked.width() << "x" << c.asked.height();
        windows[0]->close();
    }
}

// The menu item rebuilds the index from the job folders off the UI thread and
// says in the banner what it found.
TEST_F(ArchiveWindowTest, TheRepairMenuItemRebuildsTheIndexAndReportsInTheBanner) {
    testing::FakeViewModel vm;
    MainWindow main(&vm);
    main.SetArchivePort(Port());
    // Only the checksum file goes, the job's record stays whole. So the job is still written back
    // (3/3) and is counted once as missing a checksum.
    std::filesystem::remove(FolderOf(ali_) / "tarif.json.sha256");
    QAction* repair = nullptr;
    for (QAction* action : main.Menu()->findChildren<QAction*>())
        if (action->text() == QStringLiteral("Arşivi onar (dizini klasörlerden yeniden kur)")) repair = action;
    ASSERT_NE(repair, nullptr);
    vm.setProperty("BannerIsResume", true);
    repair->trigger();
    // The rebuild runs on a worker, and the banner is empty until its result arrives.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm.property("BannerText").toString().isEmpty(); }, 30000));
    EXPECT_EQ(vm.property("BannerText").toString(),
              QStringLiteral("Arşiv onarıldı: 3/3 iş dizine yeniden yazıldı · sağlama uyuşmayan 0, eksik 1"));
    EXPECT_FALSE(vm.property("BannerIsResume").toBool());
    // Rebuilding neither loses a job nor enters one twice.
    EXPECT_EQ(Archive().Count(), 3);
}

// The first two numbers are the jobs found and the jobs written back, printed the other way round
// as "1/3". The third is printed as missing and the fourth as mismatched checksums; both appear as
// soon as one of them is not zero. The unreadable count is the length of the list.
TEST(ArchiveRepairText, CountsAreAddedOnlyWhenThereIsSomethingToSay) {
    const struct {
        archive::RepairReport report;
        const char* text;
    } cases[] = {
        {{2, 2, 0, 0, {}, std::nullopt}, "Arşiv onarıldı: 2/2 iş dizine yeniden yazıldı"},
        {{3, 1, 0, 2, {"2026/W01/x: bozuk"}, std::nullopt},
         "Arşiv onarıldı: 1/3 iş dizine yeniden yazıldı · sağlama uyuşmayan 2, eksik 0 · okunamayan 1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::vm::ArchiveViewModel::RepairText(c.report), c.text);
}

TEST_F(ArchiveWindowTest, ASavedArchiveSettingReopensTheArchiveForTheMainWindow) {
    testing::FakeViewModel vm;
    MainWindow main(&vm);
    main.SetArchivePort(Port());
    const std::string root = (dir_ / "yeni-kok").string();
    // Scheduled first, because OnArchiveSettings blocks in its modal dialog. The lambda runs
    // inside that dialog's event loop, fills it in and closes it by saving.
    QTimer::singleShot(0, [root] {
        auto* dialog = qobject_cast<ArchiveDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->RootBox()->setText(QString::fromStdString(root));
        dialog->PolicyButton(archive::BufferPolicy::Fifo)->click();
        dialog->Save();
    });
    main.OnArchiveSettings();
    // The archive is opened again after the dialog closes, so the test waits until the text names
    // the new root.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return vm.property("ArchiveText").toString().contains(QStringLiteral("yeni-kok")); }));
    // The archive lives in a "Velmaro" folder below the chosen root, and that full path is what
    // the main window shows.
    EXPECT_EQ(vm.property("ArchiveText").toString(),
              QStringLiteral("Arşiv: ") + QString::fromStdString(root) + "/Velmaro");
    EXPECT_TRUE(vm.property("ErrorText").toString().isEmpty());
    EXPECT_NE(LogText().find("arşiv ayarı değişti: " + root + " · Fifo"), std::string::npos) << LogText();
    // Read back from disk, which proves the setting was saved and not only changed in memory.
    EXPECT_EQ(app::AppSettings::Load().ArchiveRoot, root);
}

// The windows over the archive reach their view-models by name only, so a
// misspelt or vanished name binds silently to nothing. Each window over its
// real view-model binds no name the view-model lacks.
TEST_F(ArchiveWindowTest, EveryNameTheWindowsBindIsOneOfTheirViewModels) {
    QStringList unknown;
    // The handler refers to the local list, so it has to be taken out again before the test ends.
    // The same name may be reported by several windows and is kept once.
    SetUnknownBindingHandler([&unknown](const QString& name) {
        if (!unknown.contains(name)) unknown << name;
    });
    {
        // The inner scope destroys the windows while the handler is still in place, so names
        // touched during their teardown are caught too.
        auto w = Open();
        Select(*w, sule_);
        ArchiveDialog root(Services().Settings, dir_ / "veri", nullptr);
        DigitalSendDialog delivery(Port(), sule_, nullptr);
    }
    SetUnknownBindingHandler({});
    EXPECT_TRUE(unknown.isEmpty()) << unknown.join(", ").toStdString();
}

// The smallest window: every row's texts whole and its picture inside the row,
// the job card's delivery lines as wide as the card lets them be.
TEST_F(ArchiveWindowTest, AtTheSmallestWindowRowsAndTheCardKeepTheirTexts) {
    // Logged before the window opens, so the card has a delivery line to lay out when the job is
    // selected.
    archive::DeliveryEntry sent;
    sent.Ts = sule_.Created;
    sent.Kind = "e-posta";
    sent.Detail = "tr-biometric.jpg · 600 dpi";
    sent.RecipientMasked = "s•••@ornek.com";
    archive::DeliveryLog::Append(FolderOf(sule_), sent);
    auto w = Open();
    w->resize(1024, 640);
    Select(*w, sule_);
    // Waits for the pictures of the first and last of the three rows, so the layout is measured
    // with them in place.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->Thumbnail(0).isNull() && !w->Thumbnail(2).isNull(); }));
    for (const ThemeRequest theme : {ThemeRequest::Light, ThemeRequest::Dark}) {
        SCOPED_TRACE(theme == ThemeRequest::Dark ? "dark" : "light");
        app_.CurrentTheme().SetRequest(theme);
        QApplication::processEvents();
        // Joined into one string, so a failure prints the texts that were cut.
        EXPECT_EQ(testing::CutTexts(w.get()).join(" | ").toStdString(), "");
        // The search line's fields and texts stand side by side, none over another.
        const QList<QWidget*> fields =
            w->SearchBox()->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        // Relies on the children being in left-to-right order. right() is the last pixel inside a
        // widget, so fields that touch pass and an overlap of a single pixel fails.
        for (int i = 1; i < fields.size(); ++i)
            EXPECT_LT(fields[i - 1]->geometry().right(), fields[i]->geometry().left()) << i;
        for (int i = 0; i < w->List()->count(); ++i) {
            const QRect item = w->List()->visualItemRect(w->List()->item(i));
            QWidget* row = w->List()->itemWidget(w->List()->item(i));
            QWidget* thumb = row->findChild<QWidget*>(QStringLiteral("Thumb"));
            // Moves the picture into the viewport's coordinates, the ones visualItemRect uses;
            // otherwise the two rectangles could not be compared.
            const QRect picture(thumb->mapTo(w->List()->viewport(), QPoint()), thumb->size());
            EXPECT_TRUE(item.contains(picture)) << i << ": picture at y " << picture.top() << "–" << picture.bottom()
                                                << ", row " << item.top() << "–" << item.bottom();
        }
        QWidget* card = w->findChild<QScrollArea*>(QStringLiteral("Card"))->widget();
        for (QLabel* label : card->findChildren<QLabel*>()) {
            // Only the delivery line holds the recipient's address, so this picks it out from the
            // other labels.
            if (!label->text().contains(QStringLiteral("ornek.com"))) continue;
            EXPECT_GE(label->width(), card->width() / 2) << label->text().toStdString();
            // At most two lines of text, with 4 pixels to spare. A label squeezed narrow would
            // wrap into more lines and grow past this.
            EXPECT_LE(label->height(), 2 * label->fontMetrics().lineSpacing() + 4) << label->text().toStdString();
        }
    }
    if (const QString shots = qEnvironmentVariable("VELMARO_VIEW_SHOTS"); !shots.isEmpty())
        testing::Drawn(w.get()).save(QDir(shots).filePath(QStringLiteral("arsiv-1024.png")));
}

// The card's file line names the outputs, and a job that has none yet shows no
// line ending in a bare colon.
TEST_F(ArchiveWindowTest, TheCardListsOutputsOnlyWhenThereAreSome) {
    // Built by hand, because MakeJob adds an output to each job it files.
    const std::string no = Archive().Reserve().ToString();
    const archive::JobPackage package{"biyo4", "4'lü Biyometrik", "10x15", 1, {{"tr-biometric", 4}}};
    auto bare = Archive().CreateJob(no, package, std::nullopt);
    Archive().Update(bare.Tarif, bare.Folder, "taslak", "deneme");
    auto w = Open();
    // An empty expected text stands for no line at all.
    for (const auto& [row, line] : {std::pair{sule_, QStringLiteral("Çıktılar: cikti/tr-biometric.jpg")},
                                    std::pair{*Archive().Get(no), QString()}}) {
        Select(*w, row);
        QStringList lines;
        for (const QString& text : CardTexts(*w))
            if (text.startsWith(QStringLiteral("Çıktılar:"))) lines << text;
        // Comparing whole lists also catches a line shown twice.
        EXPECT_EQ(lines, line.isEmpty() ? QStringList() : QStringList{line}) << row.JobNo;
    }
}

TEST_F(ArchiveWindowTest, DrawsInBothThemes) {
    auto w = Open();
    w->resize(1366, 768);
    Select(*w, sule_);
    // The images may be saved for viewing, so the row pictures have to be loaded before anything
    // is drawn.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->Thumbnail(0).isNull() && !w->Thumbnail(2).isNull(); }));
    // At 1366 x 768 the sampled point is 1361, 728, near the lower right corner and clear of the
    // rows' content.
    testing::ExpectThemed(app_, w.get(), QStringLiteral("arsiv"), {w->width() - 5, w->height() - 40},
                          ThemeKey::Surface);
}

}  // namespace
}  // namespace velmaro::ui
