// The digital delivery dialog over a filed job with a master copy: offered
// photo specifications, size lines, the send gate, keys, and the prepared
// files with their pending delivery entry that keeps the address only masked.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include "app/services/ArchiveService.h"
#include "app/views/DigitalSendDialog.h"
#include "app/views/MainWindow.h"
#include "archive/DeliveryLog.h"
#include "archive/FileBytes.h"
#include "core/contracts/Recipe.h"
#include "core/master/MasterPng.h"
#include "desktop/ArchiveFixture.h"
#include "desktop/FakeViewModel.h"

namespace velmaro::ui {
namespace {

// Each test starts from a newly filed job whose folder holds a small master image and its recipe,
// then opens the dialog on that job's row. The tests drive the dialog with real key and mouse
// events, wait for its Sent signal when files are prepared, and read the result back from the
// status line, the delivery log and the job folder.
class DigitalSendDialogTest : public testing::ArchiveTest {
protected:
    DigitalSendDialogTest() {
        row_ = MakeJob("Şule Yılmaz", "05321234567");
        const auto folder = FolderOf(row_);
        imaging::Rgb rgb(300, 400);
        std::fill(rgb.R.begin(), rgb.R.end(), 0.8f);
        // Image and recipe must agree: both say 300 by 400, and the alpha plane needs 300 * 400
        // values to cover the same pixels.
        master::MasterPng::Save(imaging::MasterImage(std::move(rgb), imaging::Plane(300 * 400, 1.0f)),
                                folder / "ana.png");
        Recipe recipe;
        recipe.Master.Get().Width = 300;
        recipe.Master.Get().Height = 400;
        // The dialog's "300 × 400 px" line depends on this recipe file; with it removed, the line
        // falls back to "ana kopya" even though the image is still there.
        app::testing::WriteFile(folder / "ana.tarif.json", Recipe::ToJson(recipe));
    }
    archive::JobRow row_;
};

// The print step's "Dijital gönder…" reaches the window as the view-model's
// request; the window opens the delivery dialog for that job.
TEST_F(DigitalSendDialogTest, TheMainWindowOpensTheDialogTheViewModelAsksFor) {
    testing::FakeViewModel vm;
    MainWindow main(&vm);
    main.SetArchivePort(Port());
    QString opened;
    // Queued before the signal is emitted, because the emit does not return while the modal dialog
    // is open. The timer fires inside the dialog's own event loop.
    QTimer::singleShot(0, [&opened] {
        auto* dialog = qobject_cast<DigitalSendDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        opened = QStringLiteral("açıldı");
        // Closing the dialog ends its loop and lets the emit below return; without this the test
        // would hang.
        dialog->reject();
    });
    emit vm.DigitalSendRequested(QString::fromStdString(row_.JobNo));
    EXPECT_FALSE(opened.isEmpty()) << "no delivery dialog opened";
}

// With no package and no outputs the list falls back to tr-biometric. Otherwise package items come
// first in their order, then outputs: schengen-visa is in both and appears once, the output
// without a specification adds nothing, and us-passport-visa comes last.
TEST(DigitalSpecList, PackageItemsThenOutputsEachOnceElseBiometric) {
    app::ArchiveService::JobDetail detail;
    EXPECT_EQ(app::vm::DigitalSendViewModel::SpecIds(detail), std::vector<std::string>{"tr-biometric"});
    archive::JobTarif record;
    record.Package = archive::JobPackage{"s", "S", "10x15", 1, {{"schengen-visa", 4}, {"tr-vesikalik", 2}}};
    record.Outputs = {{"cikti/schengen-visa.jpg", "cikti", "schengen-visa", "0"},
                      {"baski/x.pdf", "baski", std::nullopt, "0"},
                      {"cikti/us-passport-visa.jpg", "cikti", "us-passport-visa", "0"}};
    detail.Tarif = record;
    EXPECT_EQ(app::vm::DigitalSendViewModel::SpecIds(detail),
              (std::vector<std::string>{"schengen-visa", "tr-vesikalik", "us-passport-visa"}));
}

TEST_F(DigitalSendDialogTest, SizeLinesFollowTheSpecificationAndTheMaster) {
    DigitalSendDialog dialog(Port(), row_);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Dijital gönder — İş ") + QString::fromStdString(row_.JobNo));
    EXPECT_EQ(dialog.SuperText(), QStringLiteral("300 × 400 px · JPEG q98"));
    const PhotoSpec& us = Services().Specs->Get("us-passport-visa");
    // Both values are optional and are dereferenced below, so the test has to stop here if either
    // is absent.
    ASSERT_TRUE(us.Digital && us.Digital->MaxKb);
    EXPECT_EQ(dialog.StdText("us-passport-visa"), QStringLiteral("%1 × %2 px · JPEG q90 · sınır %3 KB")
                                                      .arg(us.PixelSize().Width)
                                                      .arg(us.PixelSize().Height)
                                                      .arg(*us.Digital->MaxKb));
    const PhotoSpec& schengen = Services().Specs->Get("schengen-visa");
    // This specification's line ends in the 300 dpi measure instead of a size limit in KB, and its
    // pixel size is computed at that resolution.
    EXPECT_EQ(dialog.StdText("schengen-visa"), QStringLiteral("%1 × %2 px · JPEG q90 · 300 dpi ölçü")
                                                   .arg(schengen.PixelSize(300).Width)
                                                   .arg(schengen.PixelSize(300).Height));
    EXPECT_EQ(dialog.HqText("schengen-visa"), QStringLiteral("%1 × %2 px · JPEG q95 · 600 dpi")
                                                  .arg(schengen.PixelSize(600).Width)
                                                  .arg(schengen.PixelSize(600).Height));
    // Quality index 0 is the standard line, here for tr-biometric, the specification selected when
    // the dialog opens on this job.
    EXPECT_EQ(dialog.SizeText(0), dialog.StdText("tr-biometric"));
}

TEST_F(DigitalSendDialogTest, SendWaitsForConsentAndAnAddressAndDigitsChooseTheQualityOutsideTexts) {
    DigitalSendDialog dialog(Port(), row_);
    dialog.show();
    EXPECT_FALSE(dialog.SendButton()->isEnabled());
    QTest::keyClicks(dialog.EmailBox(), QStringLiteral("musteri@ornek"));
    dialog.ConsentBox()->click();
    EXPECT_FALSE(dialog.SendButton()->isEnabled());  // no full stop yet
    QTest::keyClicks(dialog.EmailBox(), QStringLiteral(".com"));
    EXPECT_TRUE(dialog.SendButton()->isEnabled());
    // A second click clears the consent, so the button closes again although the address is still
    // complete.
    dialog.ConsentBox()->click();
    EXPECT_FALSE(dialog.SendButton()->isEnabled());

    const QString before = dialog.NoteBox()->toPlainText();
    QTest::keyClicks(dialog.NoteBox(), QStringLiteral("2"));
    // Exactly one character more: the digit is entered once as text and not taken as a quality
    // key, so the quality stays 0 below.
    EXPECT_EQ(dialog.NoteBox()->toPlainText().size(), before.size() + 1)
        << dialog.NoteBox()->toPlainText().toStdString();
    EXPECT_EQ(dialog.NoteBox()->toPlainText(), QLatin1Char('2') + before);  // typed at the cursor
    EXPECT_EQ(dialog.Quality(), 0);
    // Focus leaves the text fields first, so that the digit counts as a choice. Key 3 gives index
    // 2, since the qualities count from zero.
    dialog.SpecBox()->setFocus();
    QTest::keyClick(dialog.SpecBox(), Qt::Key_3);
    EXPECT_EQ(dialog.Quality(), 2);
}

TEST_F(DigitalSendDialogTest, SendingPreparesTheFilesAndRecordsAPendingDeliveryWithTheAddressMasked) {
    DigitalSendDialog dialog(Port(), row_);
    dialog.show();
    // The spaces around the address are deliberate: the masked recipient checked below carries
    // none of them.
    QTest::keyClicks(dialog.EmailBox(), QStringLiteral("  sule.yilmaz@ornek.com "));
    dialog.ConsentBox()->click();
    QTest::keyClick(&dialog, Qt::Key_3);
    dialog.PngBox()->setChecked(true);
    // The spy has to exist before the send starts, or a quick Sent signal could be missed.
    QSignalSpy sent(&dialog, &DigitalSendDialog::Sent);
    QTest::keyClick(dialog.EmailBox(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(dialog.SendButton()->isEnabled());
    // Preparation finishes after the key press returns, so the event loop must run until Sent
    // arrives, for at most 30 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent.count() == 1; }, 30000));
    const QString status = dialog.StatusText();
    // Two files because the PNG box is ticked: the JPEG and the transparent PNG. The text after
    // "px" is left unchecked here.
    EXPECT_TRUE(status.startsWith(QStringLiteral("Hazır: 2 dosya (Süper · bel üstü 300×400 px ")))
        << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral(" + Süper · transparan PNG 300×400 px ")));
    EXPECT_TRUE(status.endsWith(QStringLiteral("teslim günlüğünde \"bekliyor\".")));
    EXPECT_FALSE(dialog.SendButton()->isEnabled());  // until the consent or the address is touched again

    const auto entries = archive::DeliveryLog::Read(FolderOf(row_));
    // Calling back() on an empty list is undefined, so an empty log ends the test here.
    ASSERT_FALSE(entries.empty());
    const archive::DeliveryEntry& entry = entries.back();
    EXPECT_EQ(entry.Kind, "dijital");
    EXPECT_EQ(entry.Status, "bekliyor");
    EXPECT_EQ(entry.Quality, "süper");
    EXPECT_EQ(entry.RecipientMasked, "s•••@ornek.com");
    ASSERT_TRUE(entry.DeliveryId && entry.ExpiresAt && entry.ConsentAt);
    EXPECT_EQ(entry.DeliveryId->size(), 36u);
    // Exactly 30 days to the tick, which holds only when the expiry is counted from the consent
    // time itself and not from a second clock reading.
    EXPECT_EQ(entry.ExpiresAt->Ticks - entry.ConsentAt->Ticks, 30 * DateTimeOffset::TicksPerDay);
    // The delivery id from the log also names the folder of the prepared files, which ties the
    // entry to them.
    EXPECT_TRUE(std::filesystem::exists(FolderOf(row_) / "dijital" / *entry.DeliveryId / (row_.JobNo + "_seffaf.png")));
    // The full address is nowhere: not in the job folder's files, not in the log.
    for (const auto& file : std::filesystem::recursive_directory_iterator(FolderOf(row_))) {
        if (!file.is_regular_file() || file.path().extension() != ".json") continue;
        // The search uses the end of the local part, because the mask rightly keeps the first
        // letter and "@ornek.com".
        EXPECT_EQ(archive::FileBytes::Read(file.path()).find("yilmaz@"), std::string::npos) << file.path();
    }
    EXPECT_EQ(LogText().find("yilmaz@"), std::string::npos);
}

TEST_F(DigitalSendDialogTest, AMissingMasterCopyIsShownAndSendCanBeTriedAgain) {
    // Removed before the dialog is built, since the size line is already checked right after
    // construction.
    std::filesystem::remove(FolderOf(row_) / "ana.tarif.json");
    DigitalSendDialog dialog(Port(), row_);
    EXPECT_EQ(dialog.SuperText(), QStringLiteral("ana kopya"));
    dialog.show();
    QTest::keyClicks(dialog.EmailBox(), QStringLiteral("a@b.c"));
    dialog.ConsentBox()->click();
    QSignalSpy sent(&dialog, &DigitalSendDialog::Sent);
    dialog.SendButton()->click();
    // Sent is emitted on failure too, so it means finished, not succeeded; the status text tells
    // which.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent.count() == 1; }, 30000));
    EXPECT_EQ(dialog.StatusText(), QStringLiteral("Hazırlanamadı: ana kopya bulunamadı"));
    // After a failure the consent and address still count and the button opens again, unlike after
    // a successful send, where it stays disabled.
    EXPECT_TRUE(dialog.SendButton()->isEnabled());
}

// The note box keeps its 110 px in the dialog's own size; the column scrolls
// rather than squeezing it to a line or two.
TEST_F(DigitalSendDialogTest, TheNoteBoxKeepsItsHeight) {
    DigitalSendDialog dialog(Port(), row_);
    dialog.show();
    // Lets pending layout work run, so the height is measured as shown.
    QApplication::processEvents();
    EXPECT_EQ(dialog.findChild<QPlainTextEdit*>(QStringLiteral("Note"))->height(), 110);
}

TEST_F(DigitalSendDialogTest, DrawsInBothThemes) {
    DigitalSendDialog dialog(Port(), row_);
    dialog.show();
    testing::ExpectThemed(app_, &dialog, QStringLiteral("dijital"), {dialog.width() / 2, dialog.height() / 2},
                          ThemeKey::Bg);
}

}  // namespace
}  // namespace velmaro::ui
