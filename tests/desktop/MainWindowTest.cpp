/*
 * Runs the real MainWindow against a fake view model and checks both directions between them.
 * Tests set properties on the fake and read the widgets, or send keys and clicks and read the
 * names the fake collects in Calls. Calls keeps growing within a test, so it is cleared before a
 * new expectation. Key tests make the window active first, because what a key does depends on
 * where the focus is. The later tests cover screenshots, the stored theme and the logging of
 * exceptions, with files in temporary folders.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/common/Log.h"
#include "app/controls/Classes.h"
#include "app/services/AppSettings.h"
#include "app/views/MainWindow.h"
#include "app/views/Screenshot.h"
#include "desktop/DesktopFixture.h"
#include "desktop/FakeViewModel.h"
#include "support/TempDir.h"

namespace velmaro::ui {
namespace {

using testing::FakeViewModel;
using testing::Item;

// A file that cannot be opened reads as an empty string instead of raising an error.
std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class MainWindowTest : public testing::DesktopTest {
protected:
    MainWindowTest() : window_(&vm_) {}

    // Focus is given only within the active window, so tests that type call this before setFocus.
    void ShowActive() {
        window_.show();
        QApplication::setActiveWindow(&window_);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    }
    QWidget* Child(const char* name) { return window_.findChild<QWidget*>(name); }
    // Matches the whole visible text or the whole accessible name and returns null when no button
    // has it; the callers use the result directly, so a changed label shows up as a crash in the
    // test.
    QPushButton* Button(QWidget* within, const QString& text) {
        for (QPushButton* button : within->findChildren<QPushButton*>()) {
            if (button->text() == text || button->accessibleName() == text) return button;
        }
        return nullptr;
    }

    // Must stay above window_: members are built in this order and destroyed in reverse, so the
    // view model outlives the window that holds its address.
    FakeViewModel vm_;
    MainWindow window_;
};

// The digit and Enter reach the field and leave no entry in Calls, while Ctrl+N and Escape pass
// the field and do. Enter then gives Next as soon as the focus is on the window.
TEST_F(MainWindowTest, ControlKeysActWhileTypingAndOtherKeysBelongToTheTextField) {
    auto* edit = new QLineEdit(window_.WorkArea());
    ShowActive();
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_N, Qt::ControlModifier);
    QTest::keyClicks(edit, "2");
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(vm_.Calls, QStringList({"NewJob", "Back"}));
    EXPECT_EQ(edit->text(), "2");

    window_.setFocus();
    vm_.Calls.clear();
    QTest::keyClick(&window_, Qt::Key_Return);
    EXPECT_EQ(vm_.Calls, QStringList({"Next"}));
}

// The fake only records SelectIndex and leaves Selected on the second frame, index 1. Left
// therefore asks for 0 and Right, counted from 1 again, for 2, although there are just two frames:
// the window passes the index on without limiting it. C changes the CompareMode property and so
// adds no call, and neither does the shifted 1.
TEST_F(MainWindowTest, CompareKeysSelectAndMoveFramesAndToggleModes) {
    QObject* first = Item(&vm_, {});
    QObject* second = Item(&vm_, {});
    vm_.Compare->setProperty("Frames", QVariant::fromValue(QList<QObject*>{first, second}));
    vm_.Compare->setProperty("Selected", QVariant::fromValue(second));
    // The steps are set by number in these tests: 2 is Compare, 3 is Package and 4 is Review.
    vm_.setProperty("Step", 2);
    vm_.Compare->setProperty("CompareMode", false);
    ShowActive();
    for (int key : {Qt::Key_2, Qt::Key_Left, Qt::Key_Right, Qt::Key_C, Qt::Key_1, Qt::Key_0})
        QTest::keyClick(&window_, static_cast<Qt::Key>(key));
    QTest::keyClick(&window_, Qt::Key_Exclam, Qt::ShiftModifier);
    EXPECT_EQ(vm_.Calls, QStringList({"SelectIndex 1", "SelectIndex 0", "SelectIndex 2", "Zoom100", "ZoomFit"}));
    EXPECT_TRUE(vm_.Compare->property("CompareMode").toBool());
}

// With Shift the main row types other characters (on a Turkish keyboard
// Shift+2 is "'", on an English one "@"), but the map's digits are the keys:
// Shift+2 to Shift+9 still pick frames and packages, Shift+1 still does
// nothing in Compare, and the number pad keeps its own meaning.
TEST_F(MainWindowTest, ShiftedDigitsOfTheMainRowActAsTheirDigits) {
    const struct {
        const char* what;
        int step;
        int key;  // what the layout reports
        // Codes 87 and 88 lie outside the main row, so the number pad keys go by the reported key
        // and the keypad modifier.
        quint32 scanCode;
        Qt::KeyboardModifiers modifiers;
        QStringList calls;
    } cases[] = {
        {"Turkish Shift+2 in Compare", 2, Qt::Key_Apostrophe, 11, Qt::ShiftModifier, {"SelectIndex 1"}},
        {"English Shift+2 in Compare", 2, Qt::Key_At, 11, Qt::ShiftModifier, {"SelectIndex 1"}},
        {"Turkish Shift+9 in Compare", 2, Qt::Key_ParenRight, 18, Qt::ShiftModifier, {"SelectIndex 8"}},
        {"Shift+0 in Compare fits", 2, Qt::Key_Equal, 19, Qt::ShiftModifier, {"ZoomFit"}},
        {"Shift+1 in Compare does nothing", 2, Qt::Key_Exclam, 10, Qt::ShiftModifier, {}},
        {"Turkish Shift+3 in Package", 3, Qt::Key_AsciiCircum, 12, Qt::ShiftModifier, {"ChoosePackageKey 3"}},
        {"Shift+1 in Package", 3, Qt::Key_Exclam, 10, Qt::ShiftModifier, {"ChoosePackageKey 1"}},
        {"shifted digit in Review", 4, Qt::Key_Apostrophe, 11, Qt::ShiftModifier, {}},
        {"number pad 1 with its own code", 2, Qt::Key_1, 87, Qt::KeypadModifier, {"Zoom100"}},
        {"number pad 2 does nothing", 2, Qt::Key_2, 88, Qt::KeypadModifier, {}},
        {"no scan code: the key as reported", 2, Qt::Key_At, 0, Qt::ShiftModifier, {}},
    };
    // Two frames are enough even for the row that expects SelectIndex 8, because the window does
    // not check the index against the list.
    vm_.Compare->setProperty("Frames", QVariant::fromValue(QList<QObject*>{Item(&vm_, {}), Item(&vm_, {})}));
    ShowActive();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vm_.setProperty("Step", c.step);
        vm_.Calls.clear();
        // The event is built by hand to give it a scan code; the three numbers at the end are the
        // native scan code, virtual key and modifiers.
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, c.scanCode, 0, 0);
        QApplication::sendEvent(&window_, &press);
        EXPECT_EQ(vm_.Calls, c.calls) << vm_.Calls.join(", ").toStdString();
    }

    // While typing, the shifted key is the text field's character.
    auto* edit = new QLineEdit(&window_);
    // A child added after its parent was shown stays hidden until shown itself, and a hidden field
    // cannot take the focus.
    edit->show();
    edit->setFocus();
    // In Compare this same key would select the second frame, so an empty Calls proves that the
    // field came first.
    vm_.setProperty("Step", 2);
    vm_.Calls.clear();
    // A line edit inserts the event's text, not its key, so the text has to be given as well.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Apostrophe, Qt::ShiftModifier, 11, 0, 0, QStringLiteral("'"));
    QApplication::sendEvent(edit, &press);
    EXPECT_TRUE(vm_.Calls.isEmpty()) << vm_.Calls.join(", ").toStdString();
    EXPECT_EQ(edit->text(), QStringLiteral("'"));
}

// Tabs and brush are written straight to the Review object's properties, so only the undo appears
// in Calls. From 150 the larger brush stops at 160, and the smaller one then gives 160 × 0.8 =
// 128.
TEST_F(MainWindowTest, ReviewKeysSetTheTabAndTheBrushRadius) {
    QObject* review = Item(&vm_, {{"TabIndex", 0}, {"BrushRadius", 150.0}});
    vm_.setProperty("Review", QVariant::fromValue(review));
    vm_.setProperty("Step", 4);
    ShowActive();
    QTest::keyClick(&window_, Qt::Key_B);
    EXPECT_EQ(review->property("TabIndex").toInt(), 2);
    QTest::keyClick(&window_, Qt::Key_G, Qt::AltModifier);
    EXPECT_EQ(review->property("TabIndex").toInt(), 4);
    QTest::keyClick(&window_, Qt::Key_BracketRight);
    EXPECT_DOUBLE_EQ(review->property("BrushRadius").toDouble(), 160);
    QTest::keyClick(&window_, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(vm_.Calls, QStringList({"UndoEdit"}));

    // On a Turkish Q keyboard the bracket keys type "ğ" and "ü"; by position they are the brush keys.
    QKeyEvent gbreve(QEvent::KeyPress, 0x011E, Qt::NoModifier, 34, 0, 0, QStringLiteral("ğ"));
    QApplication::sendEvent(&window_, &gbreve);
    EXPECT_DOUBLE_EQ(review->property("BrushRadius").toDouble(), 128);
    auto* edit = new QLineEdit(&window_);
    edit->show();
    edit->setFocus();
    QKeyEvent typed(QEvent::KeyPress, 0x011E, Qt::NoModifier, 34, 0, 0, QStringLiteral("ğ"));
    QApplication::sendEvent(edit, &typed);
    EXPECT_EQ(edit->text(), QStringLiteral("ğ"));
    // Still 128: the same key and scan code changed the radius a moment ago, but with the focus in
    // a field they only type.
    EXPECT_DOUBLE_EQ(review->property("BrushRadius").toDouble(), 128);
}

// Ctrl+N acts in the main window even while typing, so it is the key most likely to be caught from
// another window too.
TEST_F(MainWindowTest, KeysOfOtherWindowsAreLeftAlone) {
    ShowActive();
    QDialog other;
    auto* edit = new QLineEdit(&other);
    other.show();
    QTest::keyClick(edit, Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(vm_.Calls.isEmpty()) << vm_.Calls.join(", ").toStdString();
}

TEST_F(MainWindowTest, TheResumeBannerOffersResumeOrCloseAndShowsEvenWhenEmpty) {
    QWidget* banner = Child("ResumeBanner");
    ASSERT_NE(banner, nullptr);
    // The window is never shown in this test, so isVisible would be false for every widget;
    // isHidden tells whether the widget itself was hidden.
    EXPECT_TRUE(banner->isHidden());
    // An empty text is still a banner. Only an invalid QVariant, as set at the end, means that
    // there is none.
    vm_.setProperty("BannerText", QString(""));
    EXPECT_FALSE(banner->isHidden());
    vm_.setProperty("BannerIsResume", false);
    EXPECT_FALSE(Button(banner, "Kapat")->isHidden());
    EXPECT_TRUE(Button(banner, "Kaldığı yerden devam")->isHidden());
    EXPECT_TRUE(Button(banner, "Vazgeç (taslağı sil)")->isHidden());
    vm_.setProperty("BannerIsResume", true);
    EXPECT_TRUE(Button(banner, "Kapat")->isHidden());
    EXPECT_FALSE(Button(banner, "Kaldığı yerden devam")->isHidden());
    EXPECT_FALSE(Button(banner, "Vazgeç (taslağı sil)")->isHidden());
    // Back to the plain form, in which the close button is the one on offer, before it is clicked.
    vm_.setProperty("BannerIsResume", false);
    QTest::mouseClick(Button(banner, "Kapat"), Qt::LeftButton);
    EXPECT_EQ(vm_.Calls, QStringList({"DismissBanner"}));
    vm_.setProperty("BannerText", QVariant());
    EXPECT_TRUE(banner->isHidden());
}

TEST_F(MainWindowTest, TheUpdateBannerStaysWhileBusyWithItsButtonsDisabled) {
    QWidget* banner = Child("UpdateBanner");
    vm_.Update->setProperty("UpdateTitle", "Velmaro 0.2.0 hazır");
    vm_.Update->setProperty("UpdateAction", "Yeniden başlat ve güncelle");
    vm_.Update->setProperty("UpdateNotes", "");
    // Busy locks both buttons but must not take the banner away, so the operator still sees what
    // is going on.
    vm_.Update->setProperty("UpdateBusy", true);
    EXPECT_FALSE(banner->isHidden());
    for (const char* text : {"Yeniden başlat ve güncelle", "Sonra"})
        EXPECT_FALSE(Button(banner, text)->isEnabled()) << text;
    int shownLabels = 0;
    for (QLabel* label : banner->findChildren<QLabel*>())
        shownLabels += label->isHidden() ? 0 : 1;
    EXPECT_EQ(shownLabels, 1);  // the title; empty notes and hint take no room
    vm_.Update->setProperty("UpdateBusy", false);
    EXPECT_TRUE(Button(banner, "Sonra")->isEnabled());
}

TEST_F(MainWindowTest, TheCustomerViewHidesTheChromeButNotTheErrorBar) {
    vm_.setProperty("ErrorText", "Kart okunamadı");
    vm_.setProperty("ShowChrome", false);
    for (QWidget* chrome :
         {static_cast<QWidget*>(window_.Menu()), Child("TopBar"), Child("StatusBar"), Child("SourcePanel")})
        EXPECT_TRUE(chrome->isHidden()) << chrome->objectName().toStdString();
    // Errors have to reach the operator even when everything around the work area is hidden.
    EXPECT_FALSE(Child("ErrorBar")->isHidden());
    vm_.setProperty("ShowChrome", true);
    EXPECT_FALSE(Child("TopBar")->isHidden());
}

TEST_F(MainWindowTest, ALongArchiveLineIsCutSoTheOtherStatusTextsKeepTheirPlaces) {
    // Twenty repeats make 447 characters with the prefix, far more than fits into 460 px.
    vm_.setProperty("ArchiveText", "Arşiv: " + QString("/mnt/nas/studyo/arsiv/").repeated(20));
    vm_.Status->setProperty("PrinterText", "Yazıcı: Canon");
    ShowActive();
    QLabel* archive = nullptr;
    QLabel* printer = nullptr;
    for (QLabel* label : Child("StatusBar")->findChildren<QLabel*>()) {
        // Found by its beginning, because the end of the text is what gets cut off.
        if (label->text().startsWith("Arşiv")) archive = label;
        if (label->text() == "Yazıcı: Canon") printer = label;
    }
    ASSERT_NE(archive, nullptr);
    ASSERT_NE(printer, nullptr);
    EXPECT_LE(archive->width(), 460);
    // The label's own text is shortened and ends in an ellipsis character, so the cut is not just
    // a matter of painting.
    EXPECT_TRUE(archive->text().endsWith(QChar(0x2026)));
    // The sum is 688: the printer text has to begin left of that, however long the archive path
    // is.
    EXPECT_LT(printer->x(), 460 + 12 + 16 + 200);
}

TEST_F(MainWindowTest, TheStepStripAndTheWorkAreaFollowTheViewModel) {
    QObject* done = Item(&vm_, {{"NText", "✓"}, {"Title", "Kareler"}, {"IsCur", false}, {"IsDone", true}});
    QObject* current = Item(&vm_, {{"NText", "2"}, {"Title", "Paket"}, {"IsCur", true}, {"IsDone", false}});
    QObject* later = Item(&vm_, {{"NText", "3"}, {"Title", "Düzelt"}, {"IsCur", false}, {"IsDone", false}});
    vm_.setProperty("Steps", QVariant::fromValue(QList<QObject*>{done, current, later}));
    QList<QFrame*> discs;
    // The discs are told apart from other frames by their "stepn" class, and hidden ones are
    // skipped.
    for (QFrame* frame : Child("Steps")->findChildren<QFrame*>()) {
        if (HasClass(frame, "stepn") && !frame->isHidden() && frame->parent()) discs << frame;
    }
    ASSERT_EQ(discs.size(), 3);
    EXPECT_EQ(ClassesOf(discs[0]), QStringList({"stepn", "done"}));
    EXPECT_EQ(ClassesOf(discs[1]), QStringList({"stepn", "cur"}));
    EXPECT_EQ(ClassesOf(discs[2]), QStringList({"stepn"}));
    // Changing one step's property is enough, without setting Steps again. The strip restyles the
    // disc it has, so the pointers collected above stay valid.
    current->setProperty("IsCur", false);
    EXPECT_EQ(ClassesOf(discs[1]), QStringList({"stepn"}));

    // The cast is unchecked and relies on the work area being the stacked widget whose pages are
    // named after the steps.
    auto* work = static_cast<QStackedWidget*>(window_.WorkArea());
    EXPECT_EQ(work->currentWidget()->objectName(), "Wait");
    vm_.setProperty("IsCompare", true);
    EXPECT_EQ(work->currentWidget()->objectName(), "Compare");
}

// The wait screen's texts wrap at the column's 520 px, not at the narrow width
// a wrapping label asks for, and the column stays centred in the work area.
TEST_F(MainWindowTest, TheWaitScreensTextsUseTheColumnsFullWidth) {
    vm_.setProperty("IsWait", true);
    vm_.Source->setProperty("WaitTitle", QStringLiteral("İş arşive yazıldı. Sıradaki müşteri için kartı takın"));
    window_.resize(1366, 768);
    window_.show();
    // Lets the pending layout events run, so that the geometry read below is the final one.
    QApplication::processEvents();
    QWidget* wait = Child("Wait");
    QLabel* title = nullptr;
    for (QLabel* label : wait->findChildren<QLabel*>())
        if (label->text().startsWith(QStringLiteral("İş arşive"))) title = label;
    ASSERT_NE(title, nullptr);
    QWidget* column = title->parentWidget();
    EXPECT_EQ(column->width(), 520);
    const int left = column->geometry().left() - 200;  // beside the 200 px source panel
    // QRect::right() is left + width - 1, hence the extra 1. On a page 1366 px wide a centred
    // column starts at 523 and ends at 1042, which gives 523 - 200 = 323 on the left and 1366 -
    // 1042 - 1 = 323 on the right. An odd remainder may put the two 1 px apart.
    const int right = wait->width() - column->geometry().right() - 1;
    EXPECT_LE(std::abs(left - right), 1);
}

TEST_F(MainWindowTest, SizeComesFromTheCommandLineAboveTheMinimum) {
    EXPECT_EQ(window_.size(), QSize(1366, 768));
    EXPECT_EQ(window_.minimumSize(), QSize(1024, 640));
    // Without options the window takes 1366 × 768, as checked above; the given size replaces that
    // default.
    MainWindowOptions options;
    options.Width = 1600;
    options.Height = 900;
    MainWindow large(&vm_, options);
    EXPECT_EQ(large.size(), QSize(1600, 900));
}

TEST_F(MainWindowTest, TheMenuHasItsFiveMenusAndADisabledPrinterLine) {
    QStringList titles;
    for (QAction* action : window_.Menu()->actions())
        titles << action->text();
    // The ampersand marks each menu's access letter. The last menu uses its second letter, as Y
    // already belongs to the printer menu.
    EXPECT_EQ(titles, QStringList({"&Dosya", "&Görünüm", "&İş", "&Yazıcı", "Y&ardım"}));
    vm_.Status->setProperty("PrinterText", "Yazıcı: Canon");
    // Index 3 is the printer menu in the order just checked, so a menu inserted before it shifts
    // this number.
    QMenu* printer = window_.Menu()->actions()[3]->menu();
    ASSERT_EQ(printer->actions().size(), 1);
    EXPECT_EQ(printer->actions()[0]->text(), "Yazıcı: Canon");
    EXPECT_FALSE(printer->actions()[0]->isEnabled());
}

// The counter is padded to at least two digits and never cut: 1 gives 01, 10 stays 10 and 100
// stays 100. The flag chooses between "acik" and "koyu".
TEST(ScreenshotNameTest, NamesCarrySizeThemeAndATwoDigitCounter) {
    EXPECT_EQ(Screenshot::FileName(1366, 768, false, 1, "e1-kareler"), "1366x768-acik-01-e1-kareler.png");
    EXPECT_EQ(Screenshot::FileName(1600, 900, true, 10, "bitti"), "1600x900-koyu-10-bitti.png");
    EXPECT_EQ(Screenshot::FileName(1366, 768, false, 100, "e4-bas"), "1366x768-acik-100-e4-bas.png");
}

// Runs the event loop until done is called.
QString Await(const std::function<void(std::function<void(const QString&)>)>& start) {
    QEventLoop loop;
    QString result;
    bool finished = false;
    start([&](const QString& path) {
        result = path;
        finished = true;
        loop.quit();
    });
    // The callback may come before start returns. A quit sent to a loop that is not running yet
    // has no effect, so entering it then would wait forever.
    if (!finished) loop.exec();
    return result;
}

TEST_F(MainWindowTest, ShotsAreNumberedInOneSeriesAt96DpiInTheThemesColours) {
    velmaro::testing::TempDir shots;
    MainWindowOptions options;
    // The test does not create these nested folders, so taking the first shot has to.
    options.Shots = (shots.Path() / "alt/klasor").string();
    MainWindow window(&vm_, options);
    window.show();
    const QString first = Await([&](auto done) { window.TakeShot("e1-kareler", done); });
    // Changed between the shots, so the second name and its colours show that the theme is read
    // anew for each one.
    app_.CurrentTheme().SetRequest(ThemeRequest::Dark);
    QDialog other;
    other.resize(400, 300);
    other.show();
    // The dialog's shot gets number 02: both ways of taking a shot share the window's counter,
    // while the size in the name is that of the pictured window.
    const QString second = Await([&](auto done) { window.ShotOf(&other, "e6-paketler", done); });
    EXPECT_EQ(QFileInfo(first).fileName(), "1366x768-acik-01-e1-kareler.png");
    EXPECT_EQ(QFileInfo(second).fileName(), "400x300-koyu-02-e6-paketler.png");
    const QImage image(first);
    EXPECT_EQ(image.size(), QSize(1366, 768));
    // 96 dots per inch divided by 0.0254 m per inch is 3779.5, stored as the whole number 3780.
    EXPECT_EQ(image.dotsPerMeterX(), 3780);
    EXPECT_EQ(image.dotsPerMeterY(), 3780);
    // The work area's right edge shows the window background.
    EXPECT_EQ(image.pixelColor(1366 - 20, 400), Palette::Of(ThemeVariant::Light)[ThemeKey::Bg]);
    EXPECT_EQ(QImage(second).pixelColor(390, 290), Palette::Of(ThemeVariant::Dark)[ThemeKey::Bg]);
}

TEST_F(MainWindowTest, WithoutAShotsFolderNothingIsWritten) {
    // The callback still has to be called, with an empty path, or Await would never return.
    EXPECT_EQ(Await([&](auto done) { window_.TakeShot("e1-kareler", done); }), "");
}

TEST_F(MainWindowTest, AThemeChoiceIsAppliedAndStoredTheSystemChoiceAsNoTheme) {
    velmaro::testing::TempDir data;
    ::setenv("VELMARO_HOME", data.Path().c_str(), 1);
    // Made after VELMARO_HOME points to the temporary folder, where the test looks for
    // ayarlar.json. The window gets just a pointer to it through the sources.
    app::AppSettings settings;
    MainWindow window(&vm_);
    app::vm::SettingsSources sources;
    sources.Settings = &settings;
    window.SetSettingsSources(sources);
    window.SetTheme("dark");
    EXPECT_TRUE(app_.CurrentTheme().IsDark());
    EXPECT_NE(Slurp(data / "ayarlar.json").find("\"dark\""), std::string::npos);
    window.SetTheme(std::nullopt);
    EXPECT_FALSE(app_.CurrentTheme().IsDark());  // no desktop setting here: light
    // The system choice is an absent value: the request goes back to System and the "theme" key
    // leaves the file, rather than a third name being stored.
    EXPECT_EQ(app_.CurrentTheme().Request(), ThemeRequest::System);
    EXPECT_EQ(Slurp(data / "ayarlar.json").find("\"theme\""), std::string::npos);
    ::unsetenv("VELMARO_HOME");
}

TEST_F(MainWindowTest, AnExceptionInAHandlerIsLoggedAndTheWindowGoesOn) {
    velmaro::testing::TempDir logs;
    app::Log::Open(logs / "gunluk.txt");
    QTimer::singleShot(0, &window_, [] { throw std::runtime_error("menü işleyicisi patladı"); });
    // Runs the event loop long enough for the timer to fire and throw before the window is used
    // again.
    QTest::qWait(20);
    ShowActive();
    QTest::keyClick(&window_, Qt::Key_Return);
    // Closed before the file is read, so that the line is in it.
    app::Log::Close();
    EXPECT_NE(Slurp(logs / "gunluk.txt").find("UI HATASI: std::runtime_error: menü işleyicisi patladı"),
              std::string::npos);
    // The exception must not stop event handling: the key sent afterwards still reaches the view
    // model.
    EXPECT_EQ(vm_.Calls, QStringList({"Next"}));
}

}  // namespace
}  // namespace velmaro::ui
