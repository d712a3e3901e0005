// The archive root and buffer dialog: the connection test rows and what
// "Kaydet" keeps, also when the settings file cannot be written.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include "app/SettingsFixture.h"
#include "app/styles/Levels.h"
#include "app/views/ArchiveDialog.h"
#include "desktop/ArchiveFixture.h"

namespace velmaro::ui {
namespace {

using archive::BufferPolicy;

// Starts each test from settings with a root, an id, the Fifo policy and a quota of 500. The
// dialog writes into the settings object it is given, so the saving tests hand it a copy and keep
// settings_ for comparison.
class ArchiveDialogTest : public testing::DesktopTest {
protected:
    ArchiveDialogTest() {
        settings_.ArchiveRoot = "/mnt/Arsiv";
        settings_.ArchiveId = "kimlik-1";
        settings_.BufferPolicy = BufferPolicy::Fifo;
        settings_.FifoQuotaGb = 500;
    }
    // Finds a button by its visible text, or gives nullptr when the dialog has none with it.
    QPushButton* Button(ArchiveDialog& d, const QString& text) {
        for (QPushButton* b : d.findChildren<QPushButton*>())
            if (b->text() == text) return b;
        return nullptr;
    }
    velmaro::testing::TempDir dir_;
    app::AppSettings settings_;
};

// The typed root is trimmed and then compared with the stored one, case included. "  /mnt/Arsiv
// \t" is still the old root and keeps the archive id; "/mnt/arsiv" is another folder and drops it,
// as does an empty root.
TEST_F(ArchiveDialogTest, SavingComparesTheRootExactlyAndKeepsPolicyAndQuota) {
    const struct {
        const char* typed;
        std::string root;
        bool idKept;
    } cases[] = {{"  /mnt/Arsiv \t", "/mnt/Arsiv", true}, {"/mnt/arsiv", "/mnt/arsiv", false}, {"", "", false}};
    for (const auto& c : cases) {
        // A fresh copy for each case: Save changes it, and the next case must again be compared
        // with /mnt/Arsiv.
        app::AppSettings settings = settings_;
        ArchiveDialog dialog(settings, dir_.Path(), nullptr);
        EXPECT_EQ(dialog.QuotaBox()->value(), 500);
        EXPECT_TRUE(dialog.PolicyButton(BufferPolicy::Fifo)->isChecked());
        dialog.RootBox()->setText(QString::fromUtf8(c.typed));
        dialog.Save();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(settings.ArchiveRoot, c.root);
        EXPECT_EQ(settings.ArchiveId.has_value(), c.idKept) << c.typed;
        EXPECT_EQ(settings.BufferPolicy, BufferPolicy::Fifo);
        if (!c.root.empty()) {  // an empty root reads back as the default one
            EXPECT_EQ(app::AppSettings::Load(dir_.Path()).ArchiveRoot, c.root);
        }
    }
    app::AppSettings settings = settings_;
    ArchiveDialog dialog(settings, dir_.Path(), nullptr);
    dialog.PolicyButton(BufferPolicy::DeleteAfterVerify)->click();
    // One step of the quota box is 50, so 500 becomes 550.
    dialog.QuotaBox()->stepUp();
    EXPECT_EQ(dialog.QuotaBox()->value(), 550);
    dialog.Save();
    EXPECT_EQ(settings.BufferPolicy, BufferPolicy::DeleteAfterVerify);
    EXPECT_EQ(settings.FifoQuotaGb, 550);
}

TEST_F(ArchiveDialogTest, AFileThatCannotBeWrittenKeepsTheDialogOpenAndTheSettingsAsTheyWere) {
    app::AppSettings settings = settings_;
    app::testing::WriteFile(dir_ / "dosya", "bir dosya, klasör değil");
    // "dosya" is a plain file, so no folder can be made below it and the write fails whatever
    // rights the test runs with.
    ArchiveDialog dialog(settings, dir_ / "dosya" / "veri", nullptr);
    dialog.show();
    dialog.RootBox()->setText(QStringLiteral("/media/yeni"));
    QTest::mouseClick(Button(dialog, QStringLiteral("Kaydet")), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.ErrorText(), QStringLiteral("Ayarlar dosyası yazılamadı; arşiv ayarı değişmedi."));
    // Compares the whole object: the new root typed above must not stay in memory when the file
    // was not written.
    EXPECT_EQ(settings, settings_);
    QTest::mouseClick(Button(dialog, QStringLiteral("Vazgeç")), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(ArchiveDialogTest, TheConnectionTestShowsOneMarkedRowPerCheck) {
    ArchiveDialog dialog(settings_, dir_.Path(), nullptr);
    dialog.RootBox()->setText(QStringLiteral("   "));
    dialog.Test();
    EXPECT_TRUE(dialog.TestRows()->findChildren<QLabel*>().isEmpty());  // a blank root tests nothing

    // The test does not create this folder itself, yet the write check in the first row has to
    // pass.
    dialog.RootBox()->setText(QString::fromStdString((dir_ / "kok").string()));
    // The spy is attached before Test() so that the signal cannot be missed; the result arrives
    // through the event loop.
    QSignalSpy tested(&dialog, &ArchiveDialog::Tested);
    dialog.Test();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tested.count() == 1; }, 20000));
    QApplication::processEvents();
    QStringList marks;
    QLabel* info = nullptr;
    for (QLabel* mark : dialog.TestRows()->findChildren<QLabel*>(QStringLiteral("Mark"))) {
        marks << mark->text();
        if (mark->text() == QStringLiteral("i")) info = mark;
    }
    // value(0) gives an empty string when there are no marks, so a missing row fails the check
    // instead of crashing.
    EXPECT_EQ(marks.value(0), QStringLiteral("✓"));  // "Yazma izni"
    ASSERT_NE(info, nullptr);
    // The "i" row is neither a pass nor a failure and takes the muted ink; the colour is looked
    // for in its #AARRGGBB form.
    EXPECT_TRUE(info->styleSheet().contains(Lv::Res(QStringLiteral("VlInkMutedBrush")).name(QColor::HexArgb)));
}

// A policy choice is a title with a line under it: its mark sits beside the
// title, not in the middle of the two lines.
TEST_F(ArchiveDialogTest, APolicyMarkSitsBesideItsTitle) {
    ArchiveDialog dialog(settings_, dir_.Path(), nullptr);
    dialog.show();
    QRadioButton* fifo = dialog.PolicyButton(BufferPolicy::Fifo);
    QStyleOptionButton option;
    // Copies the button's real size and state, without which the style would place the mark in an
    // empty rectangle.
    option.initFrom(fifo);
    const QRect mark = fifo->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, fifo);
    // Makes sure the button is tall enough for the next check to mean something: with a mark 16
    // high, a button over 32 high would centre it more than 8 from the top, well past the limit of
    // 4.
    ASSERT_GT(fifo->height(), 2 * mark.height());
    EXPECT_LE(mark.top(), 4);
}

TEST_F(ArchiveDialogTest, DrawsInBothThemes) {
    ArchiveDialog dialog(settings_, dir_.Path(), nullptr);
    dialog.show();
    // The point 5, 5 lies in the dialog's margin, where only the background is drawn.
    testing::ExpectThemed(app_, &dialog, QStringLiteral("arsiv-koku"), {5, 5}, ThemeKey::Bg);
}

}  // namespace
}  // namespace velmaro::ui
