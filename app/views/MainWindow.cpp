/*
 * Builds the main window as a column of bars around a stack of six step pages, with nearly all of
 * its text and visibility bound by name to properties of the view-model. Menu items, buttons and
 * keys end in the same handlers or named commands; keys first pass an application-wide event
 * filter, MainRowKey and MapKey. When the view-model is a MainViewModel, Workflow() gives typed
 * access to it, otherwise calls go by name. The first show starts the workflow, and its AutoDone
 * signal starts the automatic screenshots and the exit. The layout must be built before the
 * workflow is wired, because the wiring hands out the compare view.
 */
#include "app/views/MainWindow.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <sys/resource.h>

#include "app/common/Log.h"
#include "app/controls/Binding.h"
#include "app/controls/BoundWidgets.h"
#include "app/controls/Classes.h"
#include "app/controls/ItemsHost.h"
#include "app/controls/Ui.h"
#include "app/styles/App.h"
#include "app/styles/Levels.h"
#include "app/styles/Theme.h"
#include "app/viewmodels/MainViewModel.h"
#include "app/views/AboutWindow.h"
#include "app/views/ArchiveDialog.h"
#include "app/views/ArchiveWindow.h"
#include "app/views/CompareView.h"
#include "app/views/Confirm.h"
#include "app/views/DigitalSendDialog.h"
#include "app/views/GroupsView.h"
#include "app/views/PackageView.h"
#include "app/views/PrintView.h"
#include "app/views/ReviewView.h"
#include "app/views/Screenshot.h"
#include "app/views/SettingsWindow.h"
#include "app/views/SyncZoomView.h"
#include "app/views/ViewKit.h"

namespace velmaro::ui {
namespace {

// Milliseconds a window gets to settle before it is photographed. A window opened just for its
// shot gets twice as long as the main window, which is already on screen.
constexpr int MainShotWaitMs = 350;
constexpr int OtherShotWaitMs = 700;

// The size the command line asks of the program's windows.
QSize WindowSize(const MainWindowOptions& options) {
    return {options.Width, options.Height};
}

// Turns a bound value into a colour: a brush gives its own colour, a QColor is taken as it is, and
// anything else is read as text and looked up by Lv::Brush.
QColor ColorOf(const QVariant& value) {
    // canConvert also accepts values that merely convert to a brush, such as a QColor, so the
    // exact type test is what keeps this branch to real brushes.
    if (value.canConvert<QBrush>() && value.metaType() == QMetaType::fromType<QBrush>())
        return value.value<QBrush>().color();
    if (value.metaType() == QMetaType::fromType<QColor>()) return value.value<QColor>();
    return Lv::Brush(value.toString());
}

// The mover's level ("green", "yellow", "red", "grey") as a small filled dot,
// coloured from the theme when it is drawn, so a theme change reaches it.
class Dot : public QWidget {
public:
    Dot() { setFixedSize(8, 8); }
    void SetLevel(const QVariant& level) {
        level_ = level;
        // Setting the level just stores it and schedules a repaint. The colour is looked up later
        // in paintEvent, so nothing here holds a colour that could go stale.
        update();
    }
    QColor Color() const { return ColorOf(level_); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // With no pen the ellipse is fill alone and stays inside the 8 by 8 rectangle; an outline
        // would straddle its edge and be cut off.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Color());
        painter.drawEllipse(rect());
    }

private:
    QVariant level_;
};

// The modifier's name for the key hints on buttons, as in "Ctrl+F". It is read when a button is
// built and not bound, so a later change of the property leaves existing hints alone. Without a
// view-model or a non-empty "Mod" it falls back to "Ctrl".
QString ModOf(QObject* viewModel) {
    const QVariant mod = viewModel ? viewModel->property("Mod") : QVariant();
    return IsNonEmpty(mod) ? mod.toString() : QStringLiteral("Ctrl");
}

// Builds one cell of the step strip for an ItemsHost: a numbered disc and title above a 2 px
// underline. "IsCur" and "IsDone" switch separate style classes, so a step can carry both at once.
// The widgets captured by the bindings are children of the cell and live as long as it does.
QWidget* StepCell(QObject* step) {
    auto* cell = new QWidget;
    cell->setFixedHeight(48);
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* rowHost = new QWidget;
    QHBoxLayout* row = RowOf(rowHost, 8, {14, 0, 14, 0});
    auto* disc = new QFrame;
    disc->setFixedSize(22, 22);
    auto* discLayout = new QVBoxLayout(disc);
    discLayout->setContentsMargins(0, 0, 0, 0);
    QLabel* number = BoundText(step, "NText");
    number->setAlignment(Qt::AlignCenter);
    discLayout->addWidget(number);
    SetClasses(disc, QStringLiteral("stepn"));
    QLabel* title = BoundText(step, "Title", QStringLiteral("steptitle"));
    row->addWidget(disc, 0, Qt::AlignVCenter);
    row->addWidget(title, 0, Qt::AlignVCenter);
    column->addWidget(rowHost, 1);
    auto* underlineHost = new QWidget;
    QHBoxLayout* underlineRow = RowOf(underlineHost, 0, {14, 0, 14, 0});
    auto* underline = new QFrame;
    underline->setFixedHeight(2);
    SetClasses(underline, QStringLiteral("underline"));
    underlineRow->addWidget(underline);
    // The host keeps its 2 px even while the underline inside it is hidden, so titles do not move
    // up or down when the current step changes.
    underlineHost->setFixedHeight(2);
    column->addWidget(underlineHost);
    Bind(step, "IsCur", cell, [disc, title, underline](const QVariant& value) {
        SetClass(disc, QStringLiteral("cur"), value.toBool());
        SetClass(title, QStringLiteral("cur"), value.toBool());
        underline->setVisible(value.toBool());
    });
    Bind(step, "IsDone", cell, [disc, title](const QVariant& value) {
        SetClass(disc, QStringLiteral("done"), value.toBool());
        SetClass(title, QStringLiteral("done"), value.toBool());
    });
    return cell;
}

QWidget* PersonChip(QObject* person) {
    auto* chip = new QFrame;
    auto* layout = new QHBoxLayout(chip);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel* text = BoundText(person, "ChipText");
    text->setStyleSheet(QStringLiteral("font-size:12px; background:transparent;"));
    layout->addWidget(text);
    SetClasses(chip, QStringLiteral("chip"));
    Bind(person, "IsCurrent", chip,
         [chip](const QVariant& value) { SetClass(chip, QStringLiteral("sel"), value.toBool()); });
    return chip;
}

// Decides KeyContext::Typing. A null widget (nothing has focus) fails each cast and counts as not
// typing. Spin boxes are listed by themselves because they take the focus for the line edit inside
// them.
bool IsTextField(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget);
}

// Peak resident memory of this process for the closing log line, or 0 when the system call fails.
// The division rounds down: 2047 kilobytes are reported as 1.
int64_t PeakMegabytes() {
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    return usage.ru_maxrss / 1024;  // kilobytes on Linux
}

}  // namespace

// Order matters here: the layout comes first because WireWorkflow captures compare_, and the event
// filter goes on last, when the widgets a key may reach exist.
MainWindow::MainWindow(QObject* viewModel, MainWindowOptions options, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), options_(std::move(options)) {
    setObjectName(QStringLiteral("MainWindow"));
    SetClasses(this, QStringLiteral("window"));
    setAttribute(Qt::WA_StyledBackground);
    BuildLayout();
    Bind(viewModel_, "WindowTitle", this, [this](const QVariant& value) {
        setWindowTitle(IsSet(value) ? value.toString() : QStringLiteral("Velmaro"));
    });
    setMinimumSize(1024, 640);
    // Qt bounds this by the minimum size set just above, so a request for 800 by 600 still opens
    // at 1024 by 640.
    resize(options_.Width, options_.Height);
    if (options_.Maximized) setWindowState(windowState() | Qt::WindowMaximized);
    // The first value delivered is dropped. Acting on a false one would run
    // FollowCustomerView(false), which clears the maximized state that the options may have set
    // one line earlier. Each later value switches the window.
    Bind(viewModel_, "CustomerView", this, [this, first = true](const QVariant& value) mutable {
        if (!first) FollowCustomerView(value.toBool());
        first = false;
    });
    WireWorkflow();
    // Installed on the application and not on this window, because a key goes to the focused child
    // widget and a filter on the window itself would not see it there first.
    qApp->installEventFilter(this);
}

MainWindow::~MainWindow() {
    // Taken off before the members are destroyed, since eventFilter reads viewModel_ and compare_
    // for the keys it checks.
    qApp->removeEventFilter(this);
}

QWidget* MainWindow::WorkArea() const {
    return work_;
}

// Stacks the bars from top to bottom in the order they are added. The work area alone has a
// stretch factor, so it takes the height that hidden bars give up. BuildMenu must run before menu_
// is added, as it creates it.
void MainWindow::BuildLayout() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    BuildMenu();
    column->addWidget(menu_);
    column->addWidget(BuildTopBar());
    column->addWidget(BuildPersonStrip());
    column->addWidget(BuildResumeBanner());
    column->addWidget(BuildUpdateBanner());
    column->addWidget(BuildErrorBar());
    column->addWidget(BuildWorkArea(), 1);
    column->addWidget(BuildStatusBar());
}

void MainWindow::BuildMenu() {
    menu_ = new QMenuBar;
    menu_->setObjectName(QStringLiteral("WinMenu"));
    // Keeps the menu inside this window's column, where the "ShowChrome" binding at the end can
    // hide it. A native menu bar may be drawn by the desktop, outside the window.
    menu_->setNativeMenuBar(false);
    // The key after the tab is only shown; the keyboard map handles the keys.
    QMenu* file = menu_->addMenu(QStringLiteral("&Dosya"));
    file->addAction(QStringLiteral("Klasör aç…\tCtrl+O"), this, &MainWindow::OnOpenFolder);
    file->addAction(QStringLiteral("Arşiv kökü ve yerel tampon…"), this, &MainWindow::OnArchiveSettings);
    file->addAction(QStringLiteral("Ayarlar…\tCtrl+,"), this, &MainWindow::OnSettings);
    file->addSeparator();
    file->addAction(QStringLiteral("Çıkış"), this, &MainWindow::OnExit);
    QMenu* view = menu_->addMenu(QStringLiteral("&Görünüm"));
    view->addAction(QStringLiteral("Açık tema"), this, [this] { SetTheme("light"); });
    view->addAction(QStringLiteral("Koyu tema"), this, [this] { SetTheme("dark"); });
    // No theme name stands for following the system, as opposed to the fixed light and dark
    // choices above.
    view->addAction(QStringLiteral("Sistem teması"), this, [this] { SetTheme(std::nullopt); });
    view->addSeparator();
    view->addAction(QStringLiteral("Müşteri görünümü\tF11"), this, [this] { Command("ToggleCustomerView"); });
    QMenu* job = menu_->addMenu(QStringLiteral("&İş"));
    job->addAction(QStringLiteral("Yeni iş\tCtrl+N"), this, [this] { Command("NewJob"); });
    job->addAction(QStringLiteral("Arşiv / tekrar baskı…\tCtrl+F"), this, &MainWindow::OnArchive);
    job->addAction(QStringLiteral("Arşivi onar (dizini klasörlerden yeniden kur)"), this, &MainWindow::OnRepair);
    QMenu* printer = menu_->addMenu(QStringLiteral("&Yazıcı"));
    // A disabled action used as a line of text: it shows the printer's state in the menu and
    // cannot be chosen. The status bar shows the same property.
    QAction* printerText = printer->addAction(QString());
    printerText->setEnabled(false);
    Bind(ChildOf(viewModel_, "Status"), "PrinterText", printer,
         [printerText](const QVariant& value) { printerText->setText(value.toString()); });
    QMenu* help = menu_->addMenu(QStringLiteral("Y&ardım"));
    help->addAction(QStringLiteral("Güncellemeleri denetle…"), this, &MainWindow::OnCheckUpdates);
    help->addAction(WebsiteAddress(), this, &MainWindow::OnWebsite);
    help->addSeparator();
    help->addAction(QStringLiteral("Velmaro Hakkında"), this, &MainWindow::OnAbout);
    // The same flag also hides the top bar, the status bar and the wait screen's source panel, so
    // one property clears the window of its frame. The person strip and the banners have
    // conditions of their own.
    BindVisible(menu_, viewModel_, "ShowChrome", When::True);
}

// Holds the step strip, a hint text and the archive button. The bar is 48 px high, the same as a
// StepCell, so the current step's underline lies at the bar's lower edge.
QWidget* MainWindow::BuildTopBar() {
    QFrame* bar = Box(QStringLiteral("bar ruleB"));
    bar->setObjectName(QStringLiteral("TopBar"));
    bar->setFixedHeight(48);
    QHBoxLayout* row = RowOf(bar, 8, {16, 0, 16, 0});
    auto* steps = new ItemsHost(QBoxLayout::LeftToRight, 0, &StepCell);
    steps->setObjectName(QStringLiteral("Steps"));
    steps->BindTo(viewModel_, "Steps");
    row->addWidget(steps, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(BoundText(viewModel_, "StripeHint", QStringLiteral("cap")), 0, Qt::AlignVCenter);
    QPushButton* archive = Ui::B(
        QStringLiteral("Arşiv"), [this] { OnArchive(); }, QStringLiteral("sm"),
        ModOf(viewModel_) + QStringLiteral("+F"));
    // The cast is unchecked and relies on Ui::B giving a button with a key hint a QHBoxLayout. If
    // B changes its layout class, this line and the one in BuildPersonStrip must change with it.
    static_cast<QHBoxLayout*>(archive->layout())->setSpacing(6);
    row->addWidget(archive, 0, Qt::AlignVCenter);
    BindVisible(bar, viewModel_, "ShowChrome", When::True);
    return bar;
}

// The strip for a job with several persons: one chip for each entry of the Groups model's
// "Persons", then the button for the next one. Its visibility follows "ShowPersonStrip" and not
// "ShowChrome".
QWidget* MainWindow::BuildPersonStrip() {
    QFrame* bar = Box(QStringLiteral("bar ruleB"));
    bar->setObjectName(QStringLiteral("PersonStrip"));
    bar->setFixedHeight(40);
    QHBoxLayout* row = RowOf(bar, 8, {16, 0, 16, 0});
    row->addWidget(Ui::T(QStringLiteral("Aile işi"), {}, std::nullopt, 600));
    row->addWidget(Ui::T(QStringLiteral("kişi kişi:"), QStringLiteral("cap")));
    auto* persons = new ItemsHost(QBoxLayout::LeftToRight, 6, &PersonChip);
    persons->BindTo(ChildOf(viewModel_, "Groups"), "Persons");
    row->addWidget(persons);
    QPushButton* next = Ui::B(
        QStringLiteral("Sonraki kişi"), [this] { Command("NextPerson"); }, QStringLiteral("sm quiet"),
        ModOf(viewModel_) + QStringLiteral("+→"));
    static_cast<QHBoxLayout*>(next->layout())->setSpacing(6);
    row->addWidget(next);
    row->addStretch(1);
    BindVisible(bar, viewModel_, "ShowPersonStrip", When::True);
    return bar;
}

// One banner serves two purposes. With "BannerIsResume" true it offers to resume or discard a
// draft; with it false it is a plain message that can just be closed. Both use "BannerText", whose
// being set shows the banner, so a new message takes the place of the old one.
QWidget* MainWindow::BuildResumeBanner() {
    QFrame* banner = Box(QStringLiteral("banner"));
    banner->setObjectName(QStringLiteral("ResumeBanner"));
    QHBoxLayout* row = RowOf(banner, 8, {16, 8, 16, 8});
    row->addWidget(BoundText(viewModel_, "BannerText", {}, true), 1);
    QPushButton* resume = Ui::B(
        QStringLiteral("Kaldığı yerden devam"), [this] { Command("ResumeJob"); }, QStringLiteral("sm"));
    QPushButton* discard = Ui::B(
        QStringLiteral("Vazgeç (taslağı sil)"), [this] { Command("DiscardResume"); }, QStringLiteral("sm quiet"));
    QPushButton* close = Ui::B(
        QStringLiteral("Kapat"), [this] { Command("DismissBanner"); }, QStringLiteral("sm quiet"));
    for (QPushButton* button : {resume, discard, close})
        row->addWidget(button, 0, Qt::AlignVCenter);
    BindVisible(resume, viewModel_, "BannerIsResume", When::True);
    BindVisible(discard, viewModel_, "BannerIsResume", When::True);
    BindVisible(close, viewModel_, "BannerIsResume", When::False);
    BindVisible(banner, viewModel_, "BannerText", When::Set);
    return banner;
}

// Everything here is bound to the "Update" child model, not to the main one. The title decides
// whether the banner shows at all; notes and hint are hidden one by one when empty, so that they
// leave no gap.
QWidget* MainWindow::BuildUpdateBanner() {
    QFrame* banner = Box(QStringLiteral("bar ruleB"));
    banner->setObjectName(QStringLiteral("UpdateBanner"));
    QHBoxLayout* row = RowOf(banner, 8, {16, 8, 16, 8});
    QObject* update = ChildOf(viewModel_, "Update");
    auto* texts = new QWidget;
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    QLabel* title = BoundText(update, "UpdateTitle");
    title->setStyleSheet(QStringLiteral("font-weight:600;"));
    QLabel* notes = BoundText(update, "UpdateNotes", QStringLiteral("cap"), true);
    // Long release notes are cut off at this height, so they cannot push the work area down.
    notes->setMaximumHeight(54);
    QLabel* hint = BoundText(update, "UpdateHint", QStringLiteral("cap accentText"), true);
    column->addWidget(title);
    column->addWidget(notes);
    column->addWidget(hint);
    BindVisible(notes, update, "UpdateNotes", When::NonEmpty);
    BindVisible(hint, update, "UpdateHint", When::NonEmpty);
    row->addWidget(texts, 1, Qt::AlignVCenter);
    QPushButton* apply = Ui::B(
        {}, [this, update] { CommandOf(update, "ApplyUpdate"); }, QStringLiteral("sm primary"));
    // The button is created without text because its label depends on the state of the update;
    // this binding supplies it.
    Bind(update, "UpdateAction", apply, [apply](const QVariant& value) { apply->setText(value.toString()); });
    QPushButton* later = Ui::B(
        QStringLiteral("Sonra"), [this, update] { CommandOf(update, "DismissUpdate"); }, QStringLiteral("sm quiet"));
    for (QPushButton* button : {apply, later}) {
        row->addWidget(button, 0, Qt::AlignVCenter);
        // Both buttons are disabled while the update is busy, so it can be neither started a
        // second time nor dismissed halfway.
        Bind(update, "UpdateBusy", button, [button](const QVariant& value) { button->setEnabled(!value.toBool()); });
    }
    BindVisible(banner, update, "UpdateTitle", When::Set);
    return banner;
}

// Shows "ErrorText" while it is set. Closing sends the DismissError command and does not hide the
// bar directly, so the model stays the one place that decides whether an error is showing.
QWidget* MainWindow::BuildErrorBar() {
    QFrame* bar = Box(QStringLiteral("errbar"));
    bar->setObjectName(QStringLiteral("ErrorBar"));
    QHBoxLayout* row = RowOf(bar, 8, {16, 8, 16, 8});
    row->addWidget(BoundText(viewModel_, "ErrorText", QStringLiteral("errtext"), true), 1);
    row->addWidget(Ui::B(
                       QStringLiteral("Kapat"), [this] { Command("DismissError"); }, QStringLiteral("sm quiet")),
                   0, Qt::AlignVCenter);
    BindVisible(bar, viewModel_, "ErrorText", When::Set);
    return bar;
}

QWidget* MainWindow::BuildStatusBar() {
    QFrame* bar = Box(QStringLiteral("bar ruleT"));
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setFixedHeight(28);
    QHBoxLayout* row = RowOf(bar, 16, {12, 0, 12, 0});
    QObject* status = ChildOf(viewModel_, "Status");
    auto* archive = new ElidedLabel(460);
    SetClasses(archive, QStringLiteral("cap"));
    Bind(viewModel_, "ArchiveText", archive,
         [archive](const QVariant& value) { archive->SetFullText(value.toString()); });
    row->addWidget(archive, 0, Qt::AlignVCenter);
    auto* mover = new QWidget;
    QHBoxLayout* moverRow = RowOf(mover, 6, {});
    auto* dot = new Dot;
    dot->setObjectName(QStringLiteral("MoverDot"));
    Bind(status, "MoverLevel", dot, [dot](const QVariant& value) { dot->SetLevel(value); });
    moverRow->addWidget(dot, 0, Qt::AlignVCenter);
    moverRow->addWidget(BoundText(status, "MoverText", QStringLiteral("cap")), 0, Qt::AlignVCenter);
    row->addWidget(mover, 0, Qt::AlignVCenter);
    // Three plain texts from the Status model, laid out left to right in this order. A new one
    // needs just its property name here.
    for (const char* property : {"PrinterText", "ProgressText", "LanText"})
        row->addWidget(BoundText(status, property, QStringLiteral("cap")), 0, Qt::AlignVCenter);
    row->addStretch(1);
    BindVisible(bar, viewModel_, "ShowChrome", When::True);
    return bar;
}

// Creates the six pages and keeps them all alive; changing step switches the visible one, so a
// page keeps its widgets. compare_ is remembered because keys and the workflow need its selected
// zoom viewer.
QWidget* MainWindow::BuildWorkArea() {
    work_ = new QStackedWidget;
    work_->setObjectName(QStringLiteral("WorkArea"));
    work_->addWidget(BuildWaitScreen());
    work_->addWidget(new GroupsView(viewModel_));
    compare_ = new CompareView(viewModel_);
    work_->addWidget(compare_);
    work_->addWidget(new PackageView(viewModel_));
    work_->addWidget(new ReviewView(viewModel_));
    work_->addWidget(new PrintView(viewModel_));
    // These names must stand in the order in which the pages were added, which is also the order
    // of WorkStep: "IsCompare" is entry 2, page 2 and WorkStep::Compare.
    const std::array<const char*, 6> shown = {"IsWait", "IsGroups", "IsCompare", "IsPackage", "IsReview", "IsPrint"};
    for (int page = 0; page < static_cast<int>(shown.size()); ++page) {
        Bind(viewModel_, shown[page], work_, [this, page](const QVariant& value) {
            // A flag turning false is ignored. Going from Compare to Package, "IsCompare" false
            // does nothing and "IsPackage" true selects page 3, so the order in which the two
            // changes arrive does not matter.
            if (value.toBool()) work_->setCurrentIndex(page);
        });
    }
    return work_;
}

// The first page: a source panel on the left and, centred in the rest, the title, a detail text
// and the button that opens a folder. Its texts come from the "Source" child model.
QWidget* MainWindow::BuildWaitScreen() {
    auto* screen = new QWidget;
    screen->setObjectName(QStringLiteral("Wait"));
    auto* grid = new QGridLayout(screen);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // Reserves the panel's 200 px even while the panel is hidden, so the centre block does not
    // jump sideways when "ShowChrome" changes.
    grid->setColumnMinimumWidth(0, 200);

    QObject* step = ChildOf(viewModel_, "Source");
    QFrame* source = Box(QStringLiteral("bar ruleR"));
    source->setObjectName(QStringLiteral("SourcePanel"));
    source->setFixedWidth(200);
    auto* sourceColumn = new QVBoxLayout(source);
    sourceColumn->setContentsMargins(12, 14, 12, 14);
    sourceColumn->setSpacing(14);
    auto* sourceBox = new QWidget;
    auto* sourceBoxColumn = new QVBoxLayout(sourceBox);
    sourceBoxColumn->setContentsMargins(0, 0, 0, 0);
    sourceBoxColumn->setSpacing(6);
    sourceBoxColumn->addWidget(Ui::T(QStringLiteral("Kaynak"), QStringLiteral("lbl")));
    auto* sourceTexts = new QWidget;
    auto* sourceTextColumn = new QVBoxLayout(sourceTexts);
    sourceTextColumn->setContentsMargins(0, 0, 0, 0);
    sourceTextColumn->setSpacing(2);
    QLabel* sourceLabel = BoundText(step, "SourceLabel", {}, true);
    sourceLabel->setStyleSheet(QStringLiteral("font-weight:600;"));
    sourceTextColumn->addWidget(sourceLabel);
    sourceTextColumn->addWidget(BoundText(step, "SourceDetail", QStringLiteral("cap"), true));
    sourceBoxColumn->addWidget(Ui::Panel(sourceTexts, QMargins(10, 8, 10, 8)));
    sourceColumn->addWidget(sourceBox);
    auto* showOld = new QCheckBox;
    showOld->setObjectName(QStringLiteral("ShowOld"));
    showOld->setStyleSheet(QStringLiteral("font-size:13px;"));
    Bind(step, "OldCountText", showOld, [showOld](const QVariant& value) { showOld->setText(value.toString()); });
    Bind(step, "ShowOld", showOld, [showOld](const QVariant& value) {
        // Model to check box. Signals are blocked while the box is set; otherwise toggled would
        // fire and write the value straight back into the model.
        const QSignalBlocker quiet(showOld);
        showOld->setChecked(value.toBool());
    });
    // Check box to model, the other half of the pair. The model is held by a QPointer because the
    // connection belongs to this window and may outlast it.
    connect(showOld, &QCheckBox::toggled, this, [step = QPointer<QObject>(step)](bool on) {
        if (step) step->setProperty("ShowOld", on);
    });
    sourceColumn->addWidget(showOld);
    QFrame* hint = Box(QStringLiteral("hint"));
    auto* hintColumn = new QVBoxLayout(hint);
    hintColumn->setContentsMargins(10, 8, 10, 8);
    hintColumn->addWidget(Ui::T(QStringLiteral("Çekim kuralı: RAW · dikey · ≥ 12 MP · bel üstü."),
                                QStringLiteral("cap"), std::nullopt, std::nullopt, true));
    sourceColumn->addWidget(hint);
    sourceColumn->addStretch(1);
    BindVisible(source, viewModel_, "ShowChrome", When::True);
    grid->addWidget(source, 0, 0);

    auto* centre = new QWidget;
    // The full 520 px, which the work area always has beside the source panel
    // (the window is at least 1024 wide): wrapping labels would otherwise ask
    // for a narrow column and break the title into short lines.
    centre->setFixedWidth(520);
    auto* centreColumn = new QVBoxLayout(centre);
    centreColumn->setContentsMargins(0, 0, 0, 0);
    centreColumn->setSpacing(12);
    QLabel* title = BoundText(step, "WaitTitle", QStringLiteral("title"), true);
    QLabel* detail = BoundText(step, "WaitDetail", QStringLiteral("cap"), true);
    // Both labels wrap, so the text itself must be centred; centring the block in the grid would
    // leave the lines at the left.
    for (QLabel* text : {title, detail}) {
        text->setAlignment(Qt::AlignCenter);
        centreColumn->addWidget(text);
    }
    QPushButton* open = Ui::B(
        QStringLiteral("Klasör aç…"), [this] { OnOpenFolder(); }, QStringLiteral("primary"),
        ModOf(viewModel_) + QStringLiteral("+O"));
    open->setObjectName(QStringLiteral("OpenFolder"));
    centreColumn->addWidget(open, 0, Qt::AlignHCenter);
    grid->addWidget(centre, 0, 1, Qt::AlignCenter);
    grid->setColumnStretch(1, 1);
    return screen;
}

// The view-model as the real workflow, or null when it is another kind of object or already gone.
// Callers must handle null: some then call by name, others do nothing.
app::vm::MainViewModel* MainWindow::Workflow() const {
    return qobject_cast<app::vm::MainViewModel*>(viewModel_.data());
}

// Selects a frame, typed or by name. The index is passed on unchecked: MoveSelection sends -1 when
// it steps back from the first frame, and the receiver has to cope with it.
void MainWindow::SelectIndex(int index) {
    if (app::vm::MainViewModel* workflow = Workflow())
        workflow->Compare()->SelectIndex(index);
    else
        Invoke(ChildOf(viewModel_, "Compare"), "SelectIndex", index);
}

void MainWindow::Command(const char* name) {
    CommandOf(viewModel_, name);
}

// Runs a command found by its name. When Execute returns false the name is written to the log and
// nothing else happens. The compiler cannot check these strings, so after renaming a command look
// for this line in the log.
void MainWindow::CommandOf(QObject* target, const char* name) {
    if (!Execute(target, name)) app::Log::Write(std::string("görünüm modelinde işlem yok: ") + name);
}

// Collects what MapKey needs, read afresh for each key event so nothing has to be kept in step.
// Without a view-model the defaults apply: the wait step, with every flag false.
KeyContext MainWindow::CurrentKeyContext() const {
    KeyContext context;
    if (!viewModel_) return context;
    // The model's step numbers must match WorkStep, as the cast checks nothing. A missing property
    // reads as 0, which is the wait step.
    context.Step = static_cast<WorkStep>(viewModel_->property("Step").toInt());
    context.Typing = IsTextField(QApplication::focusWidget());
    context.MultiPerson = PropertyOf(viewModel_, "Groups", "MultiPerson").toBool();
    const QVariant printers = PropertyOf(viewModel_, "Print", "Printers");
    // The list may arrive as a list of variants or as a list of strings, so both forms are tried
    // and one non-empty result is enough.
    context.HasPrinter = printers.toList().size() > 0 || printers.toStringList().size() > 0;
    const SyncZoomView* viewer = compare_ ? compare_->SelectedViewer() : nullptr;
    // Zoomed needs a selected viewer that has a state and is not fitted. With no viewer or no
    // state it is false.
    context.Zoomed = viewer && viewer->State() && !viewer->State()->Fit;
    return context;
}

// Maps the key and runs the result. The return value tells the event filter whether to consume the
// press; false lets it travel on to the focused control.
bool MainWindow::OnKey(int key, Qt::KeyboardModifiers modifiers) {
    const KeyCommand command = MapKey(key, modifiers, CurrentKeyContext());
    if (!command.Handled()) return false;
    Run(command);
    return true;
}

void MainWindow::Run(const KeyCommand& command) {
    switch (command.Action) {
        case KeyAction::None:
        // Swallow does nothing here, yet it counts as handled in OnKey, so the key is consumed.
        // None does not get this far from OnKey.
        case KeyAction::Swallow: return;
        case KeyAction::Pan:
            if (SyncZoomView* viewer = compare_ ? compare_->SelectedViewer() : nullptr)
                viewer->PanBy(command.Dx, command.Dy);
            return;
        case KeyAction::OpenArchive: return OnArchive();
        case KeyAction::NewJob: return Command("NewJob");
        case KeyAction::OpenFolder: return OnOpenFolder();
        case KeyAction::OpenSettings: return OnSettings();
        case KeyAction::Undo: return Command("UndoEdit");
        case KeyAction::Print:
        case KeyAction::SavePdf: {
            const bool print = command.Action == KeyAction::Print;
            // The same choice in two forms: the real workflow takes an enum value, while an object
            // reached by name takes the word "print" or "pdf".
            if (app::vm::MainViewModel* workflow = Workflow())
                workflow->OutputAsync(print ? app::vm::OutputKind::Print : app::vm::OutputKind::Pdf);
            else
                Invoke(viewModel_, "OutputAsync", print ? QStringLiteral("print") : QStringLiteral("pdf"));
            return;
        }
        case KeyAction::NextPerson: return Command("NextPerson");
        case KeyAction::ToggleCustomerView: return Command("ToggleCustomerView");
        case KeyAction::Back: return Command("Back");
        case KeyAction::Next: return Command("Next");
        case KeyAction::ZoomFit: return CommandOf(ChildOf(viewModel_, "Compare"), "ZoomFit");
        case KeyAction::Zoom100: return CommandOf(ChildOf(viewModel_, "Compare"), "Zoom100");
        case KeyAction::ZoomEyes: return CommandOf(ChildOf(viewModel_, "Compare"), "ZoomEyes");
        case KeyAction::SelectFrame: return SelectIndex(command.Value);
        case KeyAction::MoveSelection: {
            QObject* compare = ChildOf(viewModel_, "Compare");
            if (!compare) return;
            QObject* selected = compare->property("Selected").value<QObject*>();
            // The position is found by comparing object pointers. With frame 2 selected and a
            // value of +1, frame 3 is asked for; when nothing is selected, or the selected object
            // is no longer among the frames, the key has no effect.
            const int index = ObjectsOf(compare->property("Frames")).indexOf(selected);
            if (selected && index >= 0) SelectIndex(index + command.Value);
            return;
        }
        case KeyAction::ToggleCompare:
            // Reads the property, flips it and writes it back to the model, so anything bound to
            // it follows the key just as it follows a click.
            if (QObject* compare = ChildOf(viewModel_, "Compare"))
                compare->setProperty("CompareMode", !compare->property("CompareMode").toBool());
            return;
        case KeyAction::ToggleSync:
            if (QObject* compare = ChildOf(viewModel_, "Compare"))
                compare->setProperty("Sync", !compare->property("Sync").toBool());
            return;
        case KeyAction::ChoosePackage:
            if (app::vm::MainViewModel* workflow = Workflow())
                workflow->ChoosePackageKey(command.Value);
            else
                Invoke(viewModel_, "ChoosePackageKey", command.Value);
            return;
        case KeyAction::ReviewTab:
            if (QObject* review = viewModel_->property("Review").value<QObject*>())
                review->setProperty("TabIndex", command.Value);
            return;
        case KeyAction::BrushSmaller:
        case KeyAction::BrushLarger:
            if (QObject* review = viewModel_->property("Review").value<QObject*>()) {
                // The radius lives in the model; the key scales what it finds there. A radius of
                // 40 becomes 32 with the smaller key and 50 with the larger one.
                const double radius = review->property("BrushRadius").toDouble();
                review->setProperty("BrushRadius", command.Action == KeyAction::BrushSmaller ? SmallerBrush(radius)
                                                                                             : LargerBrush(radius));
            }
            return;
    }
}

// Sees the events of the whole application before their receivers do. Returning true ends a key's
// journey; returning false passes it on as if the filter were not there.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Qt delivers a press to the native window object first and then to a widget. Skipping
    // receivers that are no widgets keeps one press from running its action twice.
    if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride) || !watched->isWidgetType()) return false;
    // Only keys meant for this window: other windows (dialogs, the archive) keep theirs.
    if (static_cast<QWidget*>(watched)->window() != this) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const int code = MainRowKey(key->key(), key->nativeScanCode(), key->modifiers());
    if (type == QEvent::ShortcutOverride) {
        // A key of the map is not a menu accelerator: Alt+G in review is G, not the "Görünüm" menu.
        if (MapKey(code, key->modifiers(), CurrentKeyContext()).Handled()) event->accept();
        return false;
    }
    return OnKey(code, key->modifiers());
}

// Full screen while the customer view is on. Turning it off clears the maximized flag too, so the
// window returns to its normal size even if it was maximized before.
void MainWindow::FollowCustomerView(bool on) {
    if (on)
        setWindowState((windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized)) | Qt::WindowFullScreen);
    else
        setWindowState(windowState() & ~(Qt::WindowFullScreen | Qt::WindowMaximized));
}

// Changes the theme in two places: the running application, if there is one, takes it at once, and
// a short-lived SettingsViewModel passes it to the settings sources that the settings window also
// uses.
void MainWindow::SetTheme(const std::optional<std::string>& theme) {
    if (App* app = App::Current()) app->CurrentTheme().SetRequest(ThemeRequestOf(theme));
    app::vm::SettingsViewModel(settingsSources_).SetTheme(theme);
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window can be shown many times, for instance after being hidden. The flag lets the
    // start-up work run for the first show alone.
    if (opened_) return;
    opened_ = true;
    // Deferred to the next turn of the event loop, so the show event is finished before the
    // workflow starts.
    QTimer::singleShot(0, this, &MainWindow::OnOpened);
}

void MainWindow::OnOpened() {
    app::Log::Write("pencere açıldı");
    app::vm::MainViewModel* workflow = Workflow();
    if (!workflow) return;
    workflow->InitAsync();
}

// Gives the workflow the things just the window can do: taking a shot, finding the selected viewer
// and asking the user. An object that is not a MainViewModel gets the digital-send connection at
// most.
void MainWindow::WireWorkflow() {
    // By name, as every other link to the view-model: a stand-in with the signal is served too.
    if (viewModel_ && viewModel_->metaObject()->indexOfSignal("DigitalSendRequested(QString)") >= 0)
        connect(viewModel_, SIGNAL(DigitalSendRequested(QString)), this, SLOT(OnDigitalSend(QString)));
    app::vm::MainViewModel* workflow = Workflow();
    if (!workflow) return;
    workflow->TakeShot = [this](const QString& name, std::function<void()> done) {
        TakeShot(name, [done = std::move(done)](const QString&) {
            // The shot's path is dropped, as the workflow just wants to know that it is over. The
            // test is needed because calling an empty std::function throws.
            if (done) done();
        });
    };
    workflow->Update()->Hook();
    // The view is held by a QPointer, so the workflow gets null and not a dangling viewer if it
    // asks after the view is gone.
    workflow->Compare()->SelectedViewer = [compare = QPointer<CompareView>(compare_)]() -> app::vm::ZoomViewer* {
        return compare ? compare->SelectedViewer() : nullptr;
    };
    workflow->ConfirmDiscardJob = [this](const QString& jobNo) {
        if (options_.Headless) return false;  // nobody can answer: the job stays
        return Confirm::Ask(this, QStringLiteral("Açık iş"),
                            QStringLiteral("İş ") + jobNo +
                                QStringLiteral(" işlendi ya da düzeltildi. Yeni kaynak için bu iş iptal edilsin mi?"),
                            QStringLiteral("İşi iptal et"), true);
    };
    connect(workflow, &app::vm::MainViewModel::AutoDone, this, [this] { OnAutoDone(); });
    connect(workflow->Update(), &app::vm::UpdateBannerVM::ExitForUpdate, this, [this] {
        // The window is the timer's context: if it is destroyed within the 300 ms, the call is
        // dropped.
        QTimer::singleShot(300, this, [this] {
            app::Log::Write("güncelleme: çıkılıyor");
            close();
        });
    });
    connect(workflow->Update(), &app::vm::UpdateBannerVM::OpenDownloadPage, this, [this] {
        if (!options_.Headless) QDesktopServices::openUrl(QUrl(WebsiteAddress()));
    });
}

// Ends an automatic run. Extra shots are taken when both options ask for them, and the exit comes
// after them; otherwise the exit step runs directly. Without the Exit option the window simply
// stays open.
void MainWindow::OnAutoDone() {
    const auto exitLater = [this] {
        if (!options_.Exit) return;
        // With shots the wait of 1200 ms is longer than either shot delay (350 and 700 ms), so a
        // shot requested shortly before still gets its turn.
        QTimer::singleShot(options_.Shots ? 1200 : 300, this, [this] {
            app::Log::Write("otomatik çalıştırma bitti; kapanıyor");
            close();
        });
    };
    if (options_.ExtraShots && options_.Shots)
        ExtraShots(exitLater);
    else
        exitLater();
}

void MainWindow::ExtraShots(std::function<void()> done) {
    // The archive's own operations on a test job run on a worker first; the
    // windows are photographed whatever they gave.
    const QPointer<MainWindow> self(this);
    // Reached on success and on failure alike. If the window has gone in the meantime the chain
    // stops here, and done is not called.
    const auto windows = [self, done] {
        if (self) self->ShootArchiveAndSettings(done);
    };
    app::vm::Ui::OffUi<bool>(
        this, [port = archivePort_] { return port && port->ExerciseTestJob(); }, [] { return true; },
        [windows](bool) { windows(); },
        [windows](const std::string& message) {
            app::Log::Write("otomatik arşiv işlemleri: " + message);
            windows();
        });
}

// Photographs the archive window, closes it and goes on to the settings. Without an archive port
// that first part is skipped, so the settings shots do not depend on an archive.
void MainWindow::ShootArchiveAndSettings(std::function<void()> done) {
    if (!archivePort_) return ShootSettings(done);
    auto* archive = new ArchiveWindow(archivePort_, this, QStringLiteral("deneme"), WindowSize(options_));
    archive->setAttribute(Qt::WA_DeleteOnClose);
    // show() returns at once, unlike exec(), so the shot can be scheduled on the next line while
    // the window is open.
    archive->show();
    ShotOf(archive, QStringLiteral("e5-arsiv"), [this, archive, done](const QString&) {
        archive->close();
        ShootSettings(done);
    });
}

void MainWindow::ShootSettings(std::function<void()> done) {
    // The settings sections, one window at a time; each is closed before the next opens.
    static const std::array<std::pair<const char*, const char*>, 3> sections = {
        std::pair{"Paketler", "e6-paketler"}, std::pair{"Mostrel hizmeti", "e6-mostrel"},
        std::pair{"İç ağ iş numarası", "e6-icag"}};
    // The step holds itself only weakly; the pending shot's callback keeps it
    // alive, so the chain is freed once its last shot is taken.
    auto next = std::make_shared<std::function<void(size_t)>>();
    *next = [this, self = std::weak_ptr(next), done](size_t index) {
        // The end of the chain: indexes 0, 1 and 2 each open a window, and index 3 equals the
        // table's size and calls done. A new section needs just one more table row and the array's
        // new size.
        if (index == sections.size()) return done();
        auto* settings = new SettingsWindow(settingsSources_, this, QString::fromUtf8(sections[index].first));
        settings->setAttribute(Qt::WA_DeleteOnClose);
        settings->show();
        ShotOf(settings, QString::fromUtf8(sections[index].second),
               [settings, next = self.lock(), index](const QString&) {
                   // Closing also deletes the window, through WA_DeleteOnClose. It happens before
                   // the next step, so no two settings windows of this chain overlap.
                   settings->close();
                   (*next)(index + 1);
               });
    };
    (*next)(0);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Logged here because every way of closing passes through this event: the menu, the automatic
    // exit, the exit for an update and the window frame.
    app::Log::Write("kapanış; tepe bellek " + std::to_string(PeakMegabytes()) + " MB");
    QWidget::closeEvent(event);
}

// Grabs the window and writes the image, returning its path. options_.Shots must be set, as it is
// dereferenced here; both callers test it first.
QString MainWindow::SaveShot(QWidget* window, const QString& name) {
    const Theme* theme = Theme::Current();
    const QString fileName =
        Screenshot::FileName(window->width(), window->height(), theme && theme->IsDark(), ++shotCounter_, name);
    const QString path = Screenshot::Write(window, QString::fromStdString(*options_.Shots), fileName);
    app::Log::Write("ekran görüntüsü " + path.toStdString());
    return path;
}

// Photographs this window after a delay. When no shots were asked for, done is called immediately,
// before this method returns, so callers must not count on it running later. An empty done is
// replaced by one that does nothing.
void MainWindow::TakeShot(const QString& name, std::function<void(const QString&)> done) {
    if (!done) done = [](const QString&) {};
    if (!options_.Shots) return done({});
    QTimer::singleShot(MainShotWaitMs, this, [this, name, done] {
        // One more turn of the event loop, so pending layout and paint work runs first.
        QTimer::singleShot(0, this, [this, name, done] {
            QString path;
            Guarded([&] {
                // Creates missing parent folders as well and succeeds when the folder is already
                // there, so repeating it for each shot does no harm.
                QDir().mkpath(QString::fromStdString(*options_.Shots));
                path = SaveShot(this, name);
            });
            // Called outside the guarded block, with an empty path when saving failed, so a chain
            // waiting for this shot can go on.
            done(path);
        });
    });
}

// As TakeShot, but for another window and with the longer wait. The timers belong to the main
// window, so they are dropped if that one is destroyed.
void MainWindow::ShotOf(QWidget* window, const QString& name, std::function<void(const QString&)> done) {
    if (!done) done = [](const QString&) {};
    if (!options_.Shots) return done({});
    QPointer<QWidget> target(window);
    QTimer::singleShot(OtherShotWaitMs, this, [this, target, name, done] {
        QTimer::singleShot(0, this, [this, target, name, done] {
            QString path;
            // The other window may have been closed during the wait. The QPointer is then null, no
            // image is made, and done still gets an empty path.
            if (target) Guarded([&] { path = SaveShot(target, name); });
            done(path);
        });
    });
}

void MainWindow::OnOpenFolder() {
    if (options_.Headless) return;  // no folder picker on the off-screen platform
    const QString folder =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Fotoğraf klasörü ya da kart (DCIM)"));
    // An empty string means that the user cancelled; the current source is then left as it is.
    if (!folder.isEmpty()) Invoke(viewModel_, "OpenFolder", folder);
}

// Lets the user edit the archive settings and, if they are accepted, reopens the archive in the
// background. The outcome arrives later and is written to the model, where the error bar and the
// status bar pick it up. Cancelling changes nothing.
void MainWindow::OnArchiveSettings() {
    if (!archivePort_) return;
    Guarded([this] {
        ArchiveDialog dialog(archivePort_->Settings(), std::nullopt, this);
        if (dialog.exec() != QDialog::Accepted) return;
        // A copy of the shared pointer goes to the worker, so the port stays alive until Reopen
        // has returned.
        const std::shared_ptr<app::vm::IArchivePort> port = archivePort_;
        app::vm::Ui::OffUi<app::vm::ArchiveOpened>(
            this, [port] { return port->Reopen(); }, [] { return true; },
            [this](app::vm::ArchiveOpened opened) {
                // Reopening takes a while, so the model is tested again when the result arrives.
                if (!viewModel_) return;
                // Written in both cases: when there is no error, a null string replaces the
                // message of an earlier failed attempt.
                viewModel_->setProperty("ErrorText", opened.Error ? QString::fromStdString(*opened.Error) : QString());
                viewModel_->setProperty("ArchiveText", QStringLiteral("Arşiv: ") + QString::fromStdString(opened.Base));
            },
            [](std::string message) { app::Log::Write("UI HATASI: " + message); });
    });
}

void MainWindow::OnSettings() {
    SettingsWindow settings(settingsSources_, this);
    settings.exec();
    // Asked after the window has closed and whichever way it was closed, because packages may have
    // been changed before it was dismissed. The workflow is told to reload before the signal goes
    // out to other listeners.
    if (settings.PackagesChanged()) {
        if (app::vm::MainViewModel* workflow = Workflow()) workflow->ReloadPackages();
        emit PackagesChanged();
    }
}

void MainWindow::OnExit() {
    close();
}

void MainWindow::OnArchive() {
    // There is one archive window at a time; a second request brings the open one to the front.
    // This relies on archive_ becoming null once a closed window has deleted itself.
    if (archive_) {
        archive_->raise();
        archive_->activateWindow();
        return;
    }
    if (!archivePort_) return;
    Guarded([this] {
        archive_ = new ArchiveWindow(archivePort_, this, {}, WindowSize(options_));
        archive_->setAttribute(Qt::WA_DeleteOnClose);
        // The archive window's messages appear in the main window's banner, since it has no link
        // to the view-model here.
        connect(archive_, &ArchiveWindow::Message, this, &MainWindow::ShowBanner);
        archive_->show();
    });
}

// Rebuilds the archive's index in the background and reports the outcome in the banner, good or
// bad; a failure also goes to the log. A missing or closed archive is left alone without a
// message.
void MainWindow::OnRepair() {
    if (!archivePort_ || archivePort_->Closed()) return;
    Guarded([this] {
        const std::shared_ptr<app::vm::IArchivePort> port = archivePort_;
        app::vm::Ui::OffUi<archive::RepairReport>(
            this, [port] { return port->Repair(); }, [] { return true; },
            [this](archive::RepairReport report) {
                ShowBanner(QString::fromStdString(app::vm::ArchiveViewModel::RepairText(report)));
            },
            [this](std::string message) {
                app::Log::Write("arşiv onarılamadı: " + message);
                ShowBanner(QStringLiteral("Arşiv onarılamadı: ") + QString::fromStdString(message));
            });
    });
}

// Opens the digital-send dialog for one job. The job number is looked up in the archive first, and
// without an archive or a matching row nothing opens.
void MainWindow::OnDigitalSend(const QString& jobNo) {
    Guarded([this, jobNo] {
        const std::optional<archive::JobRow> row = archivePort_ ? archivePort_->Get(jobNo.toStdString()) : std::nullopt;
        if (!row) return;
        // Declared outside the try block so that construction alone is covered by the catch: a
        // failure there is explained in the banner, while an exception from exec goes to Guarded.
        std::unique_ptr<DigitalSendDialog> dialog;
        try {
            dialog = std::make_unique<DigitalSendDialog>(archivePort_, *row, this);
        } catch (const std::exception& error) {
            ShowBanner(QStringLiteral("Dijital gönderim açılamadı: ") + QString::fromStdString(error.what()));
            return;
        }
        dialog->exec();
    });
}

// Shows a plain message in the shared banner, replacing whatever it showed, including an offer to
// resume a job.
void MainWindow::ShowBanner(const QString& text) {
    if (!viewModel_) return;
    // Set before the text, so that when the banner appears it already has just the close button.
    // In the reverse order the resume and discard buttons could show beside the message.
    viewModel_->setProperty("BannerIsResume", false);
    viewModel_->setProperty("BannerText", text);
}

void MainWindow::OnCheckUpdates() {
    // Checking for updates needs the real workflow; with any other view-model the menu item does
    // nothing.
    if (app::vm::MainViewModel* workflow = Workflow()) workflow->Update()->CheckManual();
}

// The one place that holds the address. The help menu uses it as its label, and both the website
// item and the update banner's download page open it.
QString MainWindow::WebsiteAddress() {
    return QStringLiteral("https://velmaro.com.tr");
}

void MainWindow::OnWebsite() {
    if (options_.Headless) return;  // no web launcher on the off-screen platform
    QDesktopServices::openUrl(QUrl(WebsiteAddress()));
}

void MainWindow::OnAbout() {
    AboutWindow about(this);
    about.exec();
}

}  // namespace velmaro::ui
