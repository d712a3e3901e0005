/*
 * Checks the widget helpers, the confirmation dialog and the about box on real Qt widgets. Style
 * classes live as a space-separated list in the "cls" property, which the helpers read and change.
 * Confirm::Ask blocks until its dialog closes, so a test first queues its action with WhenModal
 * and then calls Ask; the action runs inside the dialog's own event loop and must end by closing
 * it.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/controls/Classes.h"
#include "app/controls/Ui.h"
#include "app/views/AboutWindow.h"
#include "app/views/Confirm.h"
#include "desktop/DesktopFixture.h"

namespace velmaro::ui {
namespace {

using KitTest = testing::DesktopTest;

// In " card sel card " the outer spaces vanish and the second "card" is dropped, which leaves
// card, sel in the order of first appearance.
TEST_F(KitTest, ClassesAreSplitAtSpacesOnceEachInOrder) {
    const struct {
        const char* given;
        QStringList expected;
    } cases[] = {{"cap", {"cap"}}, {"cap  num", {"cap", "num"}}, {" card sel card ", {"card", "sel"}}, {"", {}}};
    for (const auto& c : cases) {
        QLabel* label = Ui::T("x", c.given);
        EXPECT_EQ(ClassesOf(label), c.expected) << c.given;
        // The label has no parent that would delete it, so the test does.
        delete label;
    }
    QFrame frame;
    SetClasses(&frame, "card");
    SetClass(&frame, "sel", true);
    // Setting a class that is already there must leave the list unchanged, not give "card sel
    // sel".
    SetClass(&frame, "sel", true);
    EXPECT_EQ(frame.property("cls").toString(), "card sel");
    SetClass(&frame, "card", false);
    EXPECT_EQ(frame.property("cls").toString(), "sel");
}

TEST_F(KitTest, AButtonShowsAKeyCapOnlyWithAHint) {
    QPushButton* plain = Ui::B("Tamam", {});
    EXPECT_EQ(plain->text(), "Tamam");
    EXPECT_EQ(testing::KeyCapOf(plain), nullptr);

    int clicks = 0;
    QPushButton* hinted = Ui::B(
        "Vazgeç", [&] { ++clicks; }, "sm", "Esc");
    QFrame* cap = testing::KeyCapOf(hinted);
    ASSERT_NE(cap, nullptr);
    EXPECT_TRUE(HasClass(cap, "kbd"));
    EXPECT_EQ(cap->findChild<QLabel*>()->text(), "Esc");
    EXPECT_EQ(hinted->layout()->spacing(), 8);
    hinted->adjustSize();
    // A button's text is not an item of its layout, so the width is checked against cap and text
    // together; otherwise the two could overlap.
    EXPECT_GE(hinted->width(), cap->sizeHint().width() + QFontMetrics(hinted->font()).horizontalAdvance("Vazgeç"));
    QTest::mouseClick(hinted, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    delete plain;
    delete hinted;
}

TEST_F(KitTest, APanelPadsTwelveUnlessToldOtherwise) {
    QFrame* panel = Ui::Panel(new QLabel("x"));
    EXPECT_EQ(panel->layout()->contentsMargins(), QMargins(12, 12, 12, 12));
    EXPECT_TRUE(HasClass(panel, "panel"));
    QFrame* tight = Ui::Panel(new QLabel("x"), QMargins(10, 8, 10, 8));
    EXPECT_EQ(tight->layout()->contentsMargins(), QMargins(10, 8, 10, 8));
    delete panel;
    delete tight;
}

// Runs act on the modal dialog once it is open.
void WhenModal(std::function<void(QDialog*)> act) {
    // The timer fires only once an event loop runs, which here is the one of the modal dialog.
    // Call this before the blocking call; act is captured by copy because the parameter is gone by
    // then.
    QTimer::singleShot(0, [act] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // A failed ASSERT leaves just this lambda, so act is never given a null dialog.
        ASSERT_NE(dialog, nullptr);
        act(dialog);
    });
}

TEST_F(KitTest, ConfirmAnswersTrueOnlyForTheOkButton) {
    const struct {
        const char* how;
        std::function<void(QDialog*)> close;
        bool expected;
    } cases[] = {
        {"Escape", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }, false},
        {"Vazgeç", [](QDialog* d) { QTest::mouseClick(d->findChild<QPushButton*>("Cancel"), Qt::LeftButton); }, false},
        {"close button", [](QDialog* d) { d->close(); }, false},
        {"OK", [](QDialog* d) { QTest::mouseClick(d->findChild<QPushButton*>("Ok"), Qt::LeftButton); }, true},
    };
    for (const auto& c : cases) {
        WhenModal(c.close);
        EXPECT_EQ(Confirm::Ask(nullptr, "Sil", "Kişi silinsin mi?", "Sil", true), c.expected) << c.how;
    }
}

TEST_F(KitTest, EnterDoesNotConfirmADangerousAction) {
    // Starts as false, so the test also fails if the queued action never runs.
    bool stillOpen = false;
    WhenModal([&](QDialog* dialog) {
        // Focus on Ok is the hardest case, as Enter would normally press the focused button of a
        // dialog.
        dialog->findChild<QPushButton*>("Ok")->setFocus();
        QTest::keyClick(dialog, Qt::Key_Return);
        QTest::keyClick(dialog, Qt::Key_Enter);
        stillOpen = dialog->isVisible();
        // Ends the dialog; without it Ask would not return.
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    EXPECT_FALSE(Confirm::Ask(nullptr, "Kalıcı olarak sil", "Geri alınamaz.", "Kalıcı olarak sil", true));
    EXPECT_TRUE(stillOpen);
}

TEST_F(KitTest, TheDangerButtonIsRedAndTheDialogIs480Wide) {
    QColor okText;
    int width = 0;
    // Width and colour are taken while the dialog is open, since Ask hands back nothing but the
    // answer.
    WhenModal([&](QDialog* dialog) {
        auto* ok = dialog->findChild<QPushButton*>("Ok");
        EXPECT_TRUE(HasClass(ok, "danger"));
        width = dialog->width();
        okText = ok->palette().color(QPalette::ButtonText);
        dialog->reject();
    });
    Confirm::Ask(nullptr, "Sil", "Emin misiniz?", "Sil", true);
    EXPECT_EQ(width, 480);
    EXPECT_EQ(okText, QColor(0xC8, 0x10, 0x2E));
}

TEST_F(KitTest, TheAboutBoxNamesTheProgramAndItsVersion) {
    AboutWindow about;
    QStringList texts;
    for (QLabel* label : about.findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains("Velmaro"));
    EXPECT_TRUE(texts.contains("Sürüm " + AboutWindow::VersionText()));
    // The anchors demand exactly three numbers: 1.20.3 matches, 1.20 or 1.20.3-beta does not.
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+$").match(AboutWindow::VersionText()).hasMatch());
    EXPECT_EQ(about.windowTitle(), "Velmaro Hakkında");
    about.show();
    EXPECT_EQ(about.width(), 380);
}

}  // namespace
}  // namespace velmaro::ui
