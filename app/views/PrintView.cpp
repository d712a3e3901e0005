/*
 * Lays out the print step: customer and sheet options on the left, the page preview in the middle,
 * printer and recent jobs on the right, and the action bar below. Fields are tied by name to the
 * object in the view-model's Print property; edits are written back to it, and buttons run
 * commands of the main view-model. Widgets changed by a binding do not write the value back, which
 * keeps the two directions from chasing each other. A change of a sheet option makes the main
 * view-model render again, and the new image comes back through the Preview binding, where the
 * sheet is scaled to the space it has.
 */
#include "app/views/PrintView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <functional>

#include "app/controls/Binding.h"
#include "app/controls/BoundWidgets.h"
#include "app/controls/Classes.h"
#include "app/controls/ItemsHost.h"
#include "app/controls/Painted.h"
#include "app/controls/Ui.h"
#include "app/viewmodels/MainViewModel.h"
#include "app/views/ViewKit.h"

namespace velmaro::ui {
namespace {

// A menu that opens above its button with the right edges aligned.
class AboveMenu : public QMenu {
public:
    // The button is also the menu's parent, so it outlives the menu and the plain pointer stays
    // valid.
    explicit AboveMenu(QWidget* button) : QMenu(button), button_(button) {}

protected:
    void showEvent(QShowEvent* event) override {
        // The menu has its final size by the time it is shown, so the move can be worked out here
        // and overrides the place Qt chose. With the button's top right corner at (960, 700) and a
        // menu of 220 by 110, the menu goes to (740, 590) and ends at the button's top edge.
        QMenu::showEvent(event);
        const QPoint corner = button_->mapToGlobal(QPoint(button_->width(), 0));
        move(corner.x() - width(), corner.y() - height());
    }

private:
    QWidget* button_;
};

// Calls back whenever the watched widget receives an event of the type.
class OnEvent : public QObject {
public:
    OnEvent(QWidget* watched, QEvent::Type type, std::function<void()> fn)
        : QObject(watched), type_(type), fn_(std::move(fn)) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == type_) fn_();
        // The event is only observed; returning true would keep it from the widget itself.
        return false;
    }

private:
    QEvent::Type type_;
    std::function<void()> fn_;
};

// Stacks the given widgets in one column, so a panel can use a small spacing within a group and
// its own wider spacing between groups.
QWidget* Block(int spacing, std::initializer_list<QWidget*> children) {
    auto* block = new QWidget;
    QVBoxLayout* column = Column(block, spacing);
    for (QWidget* child : children)
        column->addWidget(child);
    return block;
}

// A text box that writes the property as the operator types.
QLineEdit* BoundEdit(QObject* source, const char* property, const QString& placeholder) {
    auto* edit = new QLineEdit;
    edit->setPlaceholderText(placeholder);
    Bind(source, property, edit, [edit](const QVariant& value) {
        // While the operator types, the value just written comes back through the binding. Setting
        // the same text again would throw the cursor to the end, so equal text is left alone.
        if (edit->text() != value.toString()) edit->setText(value.toString());
    });
    // textEdited fires for the operator's input but not for setText, so a value coming from the
    // view-model is not written back. The name is copied into a byte array because the handler
    // outlives this call.
    QObject::connect(edit, &QLineEdit::textEdited, source,
                     [source, name = QByteArray(property)](const QString& text) { source->setProperty(name, text); });
    return edit;
}

// A check box whose text wraps within the panel; a click on the text toggles it too.
QCheckBox* BoundCheck(QObject* source, const char* property, const QString& text, QLayout* into) {
    // QCheckBox does not wrap its own text, so the box stays without one and a wrapping label
    // stands beside it. The whole row goes into the given layout, while the box is returned so
    // that the caller can name it.
    auto* row = new QWidget;
    QHBoxLayout* layout = RowOf(row, 8);
    auto* box = new QCheckBox;
    // The box has no text of its own, so screen readers get the label's text this way.
    box->setAccessibleName(text);
    QLabel* label = Ui::T(text, {}, 13, std::nullopt, true);
    label->setCursor(Qt::PointingHandCursor);
    // The toggle goes through the box's normal signal, so a click on the text writes the property
    // just as a click on the box does.
    new OnEvent(label, QEvent::MouseButtonRelease, [box] { box->toggle(); });
    layout->addWidget(box, 0, Qt::AlignTop);
    layout->addWidget(label, 1);
    into->addWidget(row);
    Bind(source, property, box, [box](const QVariant& value) {
        // Without the blocker, a value coming from the view-model would raise toggled and be
        // written straight back.
        const QSignalBlocker quiet(box);
        box->setChecked(value.toBool());
    });
    QObject::connect(box, &QCheckBox::toggled, source,
                     [source, name = QByteArray(property)](bool on) { source->setProperty(name, on); });
    return box;
}

// Makes the entry for one job; the list in BuildPrinterPanel calls it for its items. The bottom
// margin keeps one entry apart from the next.
QWidget* RecentJob(QObject* job) {
    auto* item = new QWidget;
    QVBoxLayout* column = Column(item, 0, {0, 0, 0, 6});
    ElidedLabel* text = BoundElided(job, "Text");
    text->setStyleSheet(QStringLiteral("font-size:12px;"));
    column->addWidget(text);
    auto* line = new QWidget;
    QHBoxLayout* row = RowOf(line, 6);
    row->addWidget(BoundText(job, "State", QStringLiteral("cap")));
    row->addWidget(Ui::T(QStringLiteral("·"), QStringLiteral("cap")));
    row->addWidget(BoundText(job, "Placement", QStringLiteral("cap")));
    row->addStretch(1);
    column->addWidget(line);
    return item;
}

}  // namespace

// The view-model is stored before the body runs because the panels reach their data through
// Print().
PrintView::PrintView(QObject* viewModel, QWidget* parent) : QWidget(parent), viewModel_(viewModel) {
    setObjectName(QStringLiteral("Print"));
    // The page colour of the window, also when the view is shown on its own.
    SetClasses(this, QStringLiteral("window"));
    setAttribute(Qt::WA_StyledBackground);
    QVBoxLayout* column = Column(this, 0);
    auto* middle = new QWidget;
    QHBoxLayout* middleRow = RowOf(middle, 0);
    middleRow->addWidget(BuildCustomerPanel());
    middleRow->addWidget(BuildPreview(), 1);
    middleRow->addWidget(BuildPrinterPanel());
    column->addWidget(middle, 1);
    column->addWidget(BuildActionBar());
    // Ticking or clearing either sheet option draws the preview again at once.
    if (auto* print = qobject_cast<app::vm::PrintVM*>(Print())) {
        const auto render = [this] {
            // The view-model is looked up when the signal comes, not when it is connected, so one
            // that has gone by then is passed over.
            if (auto* workflow = qobject_cast<app::vm::MainViewModel*>(viewModel_.data()))
                workflow->RenderPrintPreview();
        };
        connect(print, &app::vm::PrintVM::CutLinesChanged, this, render);
        connect(print, &app::vm::PrintVM::CaptionChanged, this, render);
    }
}

// Reads the property anew on each call and gives null when the view-model is gone or the property
// holds no object. The build methods take the result once and bind to that object, so a different
// object put there later would not be followed.
QObject* PrintView::Print() const {
    return viewModel_ ? viewModel_->property("Print").value<QObject*>() : nullptr;
}

QWidget* PrintView::BuildActionBar() {
    QObject* print = Print();
    QFrame* bar = Box(QStringLiteral("bar ruleT"));
    bar->setFixedHeight(64);
    QHBoxLayout* row = RowOf(bar, 8, {16, 0, 16, 0});
    auto* texts = new QWidget;
    QVBoxLayout* textColumn = Column(texts, 2);
    auto* heading = new QWidget;
    QHBoxLayout* headingRow = RowOf(heading, 8);
    QLabel* job = Ui::T({}, {}, std::nullopt, 600);
    job->setObjectName(QStringLiteral("JobHeading"));
    // The prefix is added here, so the job number 2041 reads "İş 2041".
    Bind(print, "JobNo", job, [job](const QVariant& value) { job->setText(QStringLiteral("İş ") + value.toString()); });
    headingRow->addWidget(job);
    QFrame* badge = Ui::Gate({}, {});
    badge->setObjectName(QStringLiteral("ComplianceBadge"));
    auto* badgeText = badge->findChild<QLabel*>();
    Bind(print, "ComplianceText", badge, [badgeText](const QVariant& value) { badgeText->setText(value.toString()); });
    // The level flags follow the one level text.
    Bind(print, "ComplianceLevel", badge, [badge](const QVariant& value) {
        // Each level class is set or cleared on every change, so the previous colour does not
        // linger. For "yellow", green and red are cleared and yellow is set; a text that matches
        // none clears all three.
        for (const char* level : {"green", "yellow", "red"})
            SetClass(badge, QString::fromLatin1(level), value.toString() == QLatin1String(level));
    });
    headingRow->addWidget(badge);
    auto* busy = new QProgressBar;
    busy->setObjectName(QStringLiteral("BusyBar"));
    // An empty range makes Qt show a moving busy bar, since only the Busy flag is known and not
    // how far the work has come.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(60, 4);
    BindVisible(busy, print, "Busy", When::True);
    headingRow->addWidget(busy, 0, Qt::AlignVCenter);
    headingRow->addStretch(1);
    textColumn->addWidget(heading);
    ElidedLabel* message = BoundElided(print, "Message", QStringLiteral("cap"), 700);
    message->setObjectName(QStringLiteral("PrintMessage"));
    textColumn->addWidget(message);
    row->addWidget(texts, 1, Qt::AlignVCenter);

    QPushButton* back = Ui::B(
        QStringLiteral("Geri"), [this] { Execute(viewModel_, "Back"); }, {}, QStringLiteral("Esc"));
    static_cast<QHBoxLayout*>(back->layout())->setSpacing(6);
    row->addWidget(back, 0, Qt::AlignVCenter);
    row->addWidget(Ui::B(QStringLiteral("Dijital gönder…"), [this] { Execute(viewModel_, "DigitalSend"); }), 0,
                   Qt::AlignVCenter);

    print_ = new QToolButton;
    print_->setObjectName(QStringLiteral("PrintSplit"));
    // This mode splits the button: the main part emits clicked and the arrow part opens the menu,
    // so the usual action needs one click.
    print_->setPopupMode(QToolButton::MenuButtonPopup);
    SetClasses(print_, QStringLiteral("primary"));
    print_->setMinimumHeight(44);
    // The button's face is built from child widgets to hold both a caption and a key hint. The
    // wide right margin leaves room for the menu arrow.
    QHBoxLayout* content = RowOf(print_, 8, {20, 0, 32, 0});
    QLabel* label = Ui::T({}, {}, std::nullopt, 600);
    label->setObjectName(QStringLiteral("PrimaryLabel"));
    // Children of a button would otherwise catch the mouse themselves; letting events through
    // makes a click on the caption or the key hint count as a click on the button.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    Bind(print, "PrimaryLabel", label, [label](const QVariant& value) { label->setText(value.toString()); });
    content->addWidget(label);
    QFrame* key =
        Ui::Kbd(viewModel_ ? viewModel_->property("Mod").toString() + QStringLiteral("+P") : QStringLiteral("Ctrl+P"));
    key->setAttribute(Qt::WA_TransparentForMouseEvents);
    content->addWidget(key);
    // A tool button works out its size from its own text and icon, of which it has none here, not
    // from the layout put inside it. The row is therefore measured once caption and key hint are
    // in it.
    print_->setMinimumWidth(content->sizeHint().width());
    auto* menu = new AboveMenu(print_);
    QAction* doPrint = menu->addAction(QStringLiteral("Yazdır"), this, [this] { Execute(viewModel_, "DoPrint"); });
    menu->addAction(QStringLiteral("Dosyaya kaydet — PDF (1:1)"), this, [this] { Execute(viewModel_, "SavePdf"); });
    menu->addAction(QStringLiteral("Dosyaya kaydet — JPEG (300 dpi)"), this,
                    [this] { Execute(viewModel_, "SaveJpeg"); });
    menu->addAction(QStringLiteral("Dosyaya kaydet — TIFF (300 dpi)"), this,
                    [this] { Execute(viewModel_, "SaveTiff"); });
    print_->setMenu(menu);
    // Without a printer only the print entry of the menu is greyed out; the three file entries
    // stay usable, and the main part of the button is not tied to this flag.
    Bind(print, "HasPrinter", menu, [doPrint](const QVariant& value) { doPrint->setEnabled(value.toBool()); });
    connect(print_, &QToolButton::clicked, this, [this] { Execute(viewModel_, "DoPrint"); });
    // Disabling the button blocks both its main part and its menu while an output is running.
    Bind(print, "Busy", print_, [this](const QVariant& value) { print_->setEnabled(!value.toBool()); });
    row->addWidget(print_, 0, Qt::AlignVCenter);
    return bar;
}

// Builds the left panel, where the customer fields and the two sheet options write to the print
// object as they are changed. Paper and layout are shown as text only.
QWidget* PrintView::BuildCustomerPanel() {
    QObject* print = Print();
    QFrame* side = Box(QStringLiteral("bar ruleR"));
    side->setFixedWidth(300);
    QVBoxLayout* column = Column(side, 14, {16, 14, 16, 14});
    auto* heading = new QWidget;
    QHBoxLayout* headingRow = RowOf(heading, 6);
    headingRow->addWidget(Ui::T(QStringLiteral("Müşteri"), QStringLiteral("lbl")));
    headingRow->addWidget(Ui::T(QStringLiteral("isteğe bağlı"), QStringLiteral("cap")));
    headingRow->addStretch(1);
    QLineEdit* name = BoundEdit(print, "CustomerName", QStringLiteral("Ad Soyad"));
    name->setObjectName(QStringLiteral("CustomerName"));
    QLineEdit* phone = BoundEdit(print, "Phone", QStringLiteral("Telefon  05__ ___ __ __"));
    phone->setObjectName(QStringLiteral("Phone"));
    column->addWidget(Block(6, {heading, name, phone,
                                Wrapped(QStringLiteral("İş no hep otomatik; fişte ve kâğıtta yazar. Boş bırakıp "
                                                       "basabilirsiniz, arşivden sonra da eklenir."))}));
    column->addWidget(
        Block(4, {Ui::T(QStringLiteral("Kâğıt"), QStringLiteral("lbl")), BoundText(print, "PaperText"),
                  Wrapped(QStringLiteral("Kâğıt sürücünün form listesinden eşlenir; özel boyut kullanılmaz "
                                         "(Letter'a düşme tuzağı)."))}));
    QLabel* layout = BoundText(print, "LayoutText", {}, true);
    layout->setStyleSheet(QStringLiteral("font-size:13px;"));
    auto* layoutBlock = new QWidget;
    QVBoxLayout* layoutColumn = Column(layoutBlock, 4);
    layoutColumn->addWidget(Ui::T(QStringLiteral("Yerleşim (paketten)"), QStringLiteral("lbl")));
    layoutColumn->addWidget(layout);
    QCheckBox* cut =
        BoundCheck(print, "CutLines", QStringLiteral("Kesim çizgileri (0,2 mm, kenar boşluğunda)"), layoutColumn);
    cut->setObjectName(QStringLiteral("CutLines"));
    QCheckBox* caption = BoundCheck(print, "Caption", QStringLiteral("Sayfa altına iş no"), layoutColumn);
    caption->setObjectName(QStringLiteral("Caption"));
    column->addWidget(layoutBlock);
    column->addStretch(1);
    return side;
}

QWidget* PrintView::BuildPrinterPanel() {
    QObject* print = Print();
    QFrame* side = Box(QStringLiteral("bar ruleL"));
    side->setFixedWidth(300);
    QVBoxLayout* column = Column(side, 14, {16, 14, 16, 14});

    auto* printers = new QComboBox;
    printers->setObjectName(QStringLiteral("Printers"));
    Bind(print, "Printers", printers, [printers, print](const QVariant& value) {
        // Clearing and refilling the box changes its current text, first to empty and then to the
        // first entry. Unblocked, those steps would reach the handler below and overwrite the
        // chosen printer.
        const QSignalBlocker quiet(printers);
        printers->clear();
        printers->addItems(value.toStringList());
        // After refilling, the choice is restored from the property. With the entries A and B and
        // the property at B, index 1 is selected; a name not in the list gives -1, which leaves
        // the box without a selection.
        if (print) printers->setCurrentIndex(printers->findText(print->property("Printer").toString()));
    });
    Bind(print, "Printer", printers, [printers](const QVariant& value) {
        const QSignalBlocker quiet(printers);
        printers->setCurrentIndex(printers->findText(value.toString()));
    });
    // The bindings above change the box with its signals blocked, so what arrives here is the
    // operator's own choice.
    connect(printers, &QComboBox::currentTextChanged, print,
            [print](const QString& text) { print->setProperty("Printer", text); });
    BindVisible(printers, print, "HasPrinter", When::True);
    QLabel* none = Wrapped(QStringLiteral("Yazıcı bulunamadı — PDF'e kaydedilir."));
    none->setObjectName(QStringLiteral("NoPrinter"));
    // The same flag shows either the list or this notice, never both.
    BindVisible(none, print, "HasPrinter", When::False);
    column->addWidget(Block(6, {Ui::T(QStringLiteral("Yazıcı"), QStringLiteral("lbl")), printers, none}));

    auto* count = new QWidget;
    QHBoxLayout* countRow = RowOf(count, 8);
    // The command name is kept as a bare pointer, which holds because the callers pass string
    // literals.
    const auto countButton = [this](const QString& text, const char* command) {
        QPushButton* button = Ui::B(
            text, [this, command] { Execute(viewModel_, command); }, QStringLiteral("sm"));
        button->setFixedWidth(28);
        button->setStyleSheet(QStringLiteral("padding:0px;"));
        return button;
    };
    countRow->addWidget(countButton(QStringLiteral("−"), "CopiesPrintDown"));
    QLabel* copies = BoundText(print, "Copies", QStringLiteral("num"));
    copies->setObjectName(QStringLiteral("PrintCopies"));
    copies->setStyleSheet(QStringLiteral("font-size:16px; font-weight:600;"));
    countRow->addWidget(copies);
    countRow->addWidget(countButton(QStringLiteral("+"), "CopiesPrintUp"));
    countRow->addStretch(1);
    column->addWidget(Block(6, {Ui::T(QStringLiteral("Kâğıt adedi"), QStringLiteral("lbl")), count}));

    column->addWidget(Block(4, {Ui::T(QStringLiteral("Arşiv"), QStringLiteral("lbl")),
                                Wrapped(QStringLiteral("Ana kopya, çıktılar ve 1:1 PDF önce bu bilgisayara yazılır; "
                                                       "mostrel arşiv köküne kopyalayıp doğrular."))}));
    // The host is given the builder function and makes the entries of the Recent list with it.
    auto* recent = new ItemsHost(QBoxLayout::TopToBottom, 0, &RecentJob);
    recent->setObjectName(QStringLiteral("RecentJobs"));
    recent->BindTo(print, "Recent");
    column->addWidget(Block(6, {Ui::T(QStringLiteral("Son işler"), QStringLiteral("lbl")), recent}));
    column->addStretch(1);
    return side;
}

// Places the sheet in the middle column of a three-column grid, with the paper height to its right
// and the paper width below it. The sheet's size comes from the fit function, not from the layout.
QWidget* PrintView::BuildPreview() {
    QObject* print = Print();
    QFrame* area = Box(QStringLiteral("canvas"));
    QVBoxLayout* column = Column(area, 0);
    auto* top = new QWidget;
    QHBoxLayout* topRow = RowOf(top, 8, {16, 10, 16, 10});
    auto* titles = new QWidget;
    QVBoxLayout* titleColumn = Column(titles, 2);
    titleColumn->addWidget(Ui::T(QStringLiteral("Sayfa önizleme"), {}, std::nullopt, 600));
    QLabel* cell = BoundText(print, "CellText", QStringLiteral("cap"));
    cell->setWordWrap(true);
    titleColumn->addWidget(cell);
    topRow->addWidget(titles, 1);
    topRow->addWidget(
        Ui::B(
            QStringLiteral("Düzelt (İşle ekranı)"), [this] { Execute(viewModel_, "GoFix"); }, QStringLiteral("sm")),
        0, Qt::AlignVCenter);
    column->addWidget(top);

    auto* stage = new QWidget;
    auto* grid = new QGridLayout(stage);
    grid->setContentsMargins(24, 8, 24, 16);
    grid->setSpacing(0);
    auto* sheet = new PhotoBox(PhotoBox::Mode::Fit);
    sheet->setObjectName(QStringLiteral("SheetPreview"));
    sheet->SetBackgroundKey({});
    sheet->SetSheet(true);
    // Fixed in both directions, so the layout leaves the size set by fit alone.
    sheet->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    grid->addWidget(sheet, 0, 1, Qt::AlignCenter);
    QLabel* height = BoundText(print, "PaperHmm", QStringLiteral("cap"));
    height->setObjectName(QStringLiteral("PaperHeight"));
    height->setContentsMargins(8, 0, 0, 0);
    grid->addWidget(height, 0, 2, Qt::AlignLeft | Qt::AlignVCenter);
    QLabel* width = BoundText(print, "PaperWmm", QStringLiteral("cap"));
    width->setObjectName(QStringLiteral("PaperWidth"));
    width->setContentsMargins(0, 6, 0, 0);
    grid->addWidget(width, 1, 1, Qt::AlignHCenter);
    grid->setRowStretch(0, 1);
    // The outer columns stretch equally to hold the sheet in the middle, although only the right
    // one contains a label.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    // The sheet takes the row's height at its own aspect, narrower when the row is.
    const auto fit = [stage, sheet, width, height] {
        const QImage& image = sheet->Image();
        // The numbers are the grid's top and bottom margins, so they must change together with the
        // margins set above.
        const int rowHeight = stage->height() - 8 - 16 - width->sizeHint().height();
        // The height label is subtracted twice because the left column mirrors the right one;
        // counting it once would leave the sheet no room to stay centred.
        const int room = stage->width() - 2 * 24 - 2 * height->sizeHint().width();
        // Without an image, or with no space left, the sheet shrinks to nothing, which also keeps
        // a zero size out of the divisions below.
        if (image.isNull() || rowHeight < 1 || room < 1) return sheet->setFixedSize(0, 0);
        // The smaller scale wins, so the sheet fits both ways. With a stage of 800 by 640, a width
        // label 20 high and a height label 50 wide, there are 652 by 596 px. An image of 1240 by
        // 1754 then gets the scale 596 / 1754, about 0.34, and becomes 421 by 596; turned on its
        // side it is held by the width and becomes 652 by 461.
        const double k =
            std::min(rowHeight / static_cast<double>(image.height()), room / static_cast<double>(image.width()));
        // At least one pixel is kept each way, as a very long, thin image could otherwise round to
        // zero.
        sheet->setFixedSize(std::max(1, qRound(image.width() * k)), std::max(1, qRound(image.height() * k)));
    };
    // Both the stage's size and the image's shape decide the result, so fit runs on each resize
    // here and on each new image below.
    new OnEvent(stage, QEvent::Resize, fit);
    Bind(print, "Preview", sheet, [sheet, fit](const QVariant& value) {
        // The image is set first because fit reads its proportions back from the sheet.
        sheet->SetImage(value.value<QImage>());
        fit();
    });
    column->addWidget(stage, 1);
    return area;
}

}  // namespace velmaro::ui
