/*
 * Runs a search over archived jobs and shows the hits as a list with a card for the selected one.
 * Each change of a search field restarts a timer; when it runs out, Run sends all fields to the
 * view-model, whose Searched signal makes ShowRows rebuild the list. Selecting a row goes to the
 * view-model too, and CardChanged comes back to rebuild the card pane. Pictures arrive later by
 * signal: thumbs_ and thumbAsked_ run parallel to the view-model's rows, so a row index means the
 * same in all three. The card's buttons pass reprint, sending and deletion on.
 */
#include "app/views/ArchiveWindow.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/controls/Binding.h"
#include "app/controls/Classes.h"
#include "app/controls/Ui.h"
#include "app/views/Confirm.h"
#include "app/views/DigitalSendDialog.h"
#include "app/views/ViewKit.h"

namespace velmaro::ui {
namespace {

using Dispatch = app::vm::Ui;
using app::vm::ArchiveViewModel;

// Used for both the list item and the widget in it, which must agree. A thumbnail cell of 52
// leaves 2 pixels above and below.
constexpr int RowHeight = 56;

// In the order of filters_ as BuildTopBar fills it; ShowFilter pairs the two by index.
const QStringList FilterKeys = {QStringLiteral("bugun"), QStringLiteral("hafta"), QStringLiteral("yarim")};

}  // namespace

ArchiveWindow::ArchiveWindow(std::shared_ptr<app::vm::IArchivePort> port, QWidget* owner, const QString& initialText,
                             QSize size)
    : QWidget(owner, Qt::Window), viewModel_(new ArchiveViewModel(std::move(port), this)), initialText_(initialText) {
    setObjectName(QStringLiteral("ArchiveWindow"));
    setAttribute(Qt::WA_StyledBackground);
    SetClasses(this, QStringLiteral("window"));
    setWindowTitle(QStringLiteral("Velmaro — Arşiv"));
    setMinimumSize(1000, 600);
    // A larger request is cut to this bound and a smaller one is raised by the minimum: 1920 x
    // 1000 opens as 1366 x 860, 800 x 500 as 1000 x 600.
    resize(size.boundedTo(QSize(1366, 860)));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(BuildTopBar());
    auto* middle = new QWidget;
    auto* row = new QHBoxLayout(middle);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    list_ = new QListWidget;
    list_->setObjectName(QStringLiteral("Results"));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A row's widget fills its whole item: no padding pushes it past the item's foot.
    list_->setStyleSheet(QStringLiteral("QListWidget::item { padding:0px; }"));
    row->addWidget(list_, 1);
    row->addWidget(BuildCardPane());
    column->addWidget(middle, 1);
    column->addWidget(BuildStatusBar());

    debounce_.setInterval(DebounceMs);
    debounce_.setSingleShot(true);
    connect(&debounce_, &QTimer::timeout, this, [this] { Dispatch::Guard([this] { Run(); }); });
    // The row is -1 when nothing is current, and it is passed on like any other.
    connect(list_, &QListWidget::currentRowChanged, this,
            [this](int row) { Dispatch::Guard([this, row] { viewModel_->Select(row); }); });
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { LoadVisibleThumbnails(); });
    connect(viewModel_, &ArchiveViewModel::Searched, this, [this] { ShowRows(); });
    connect(viewModel_, &ArchiveViewModel::CardChanged, this, [this] { ShowCard(); });
    connect(viewModel_, &ArchiveViewModel::ThumbnailLoaded, this, &ArchiveWindow::ShowThumbnail);
    connect(viewModel_, &ArchiveViewModel::CardPhotoLoaded, this, [this](const QImage& image) {
        if (!cardPhoto_) return;
        // The image is kept in full as a property, while the label shows a copy scaled to its
        // fixed height of 220.
        cardPhoto_->setProperty("picture", image);
        cardPhoto_->setPixmap(QPixmap::fromImage(image.scaledToHeight(220, Qt::SmoothTransformation)));
    });
    connect(viewModel_, &ArchiveViewModel::Message, this, &ArchiveWindow::Message);
    connect(viewModel_, &ArchiveViewModel::Finished, this, &ArchiveWindow::Finished);
    connect(viewModel_, &ArchiveViewModel::FilterChanged, this, [this] { ShowFilter(); });
    // Needs status_, which BuildStatusBar creates, so the binding has to come after the bars are
    // built.
    Bind(viewModel_, "StatusText", status_, [this](const QVariant& text) { status_->setText(text.toString()); });
    // Fills the card pane for the first time, before any CardChanged signal.
    ShowCard();
}

ArchiveWindow::~ArchiveWindow() = default;

QWidget* ArchiveWindow::BuildTopBar() {
    auto* bar = new QFrame;
    SetClasses(bar, QStringLiteral("bar ruleB"));
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(16, 10, 16, 10);
    column->setSpacing(8);

    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("Search"));
    search_->setMinimumWidth(280);  // the search line fits the smallest window
    search_->setPlaceholderText(QStringLiteral("ad, telefon, iş no — \"sule\" Şule'yi bulur"));
    product_ = new QComboBox;
    product_->setObjectName(QStringLiteral("Product"));
    product_->setMinimumWidth(180);
    // Each entry keeps what the search takes: a package id, or the word itself.
    for (const auto& [label, key] : viewModel_->Products())
        product_->addItem(label, key);
    from_ = new QLineEdit;
    from_->setObjectName(QStringLiteral("From"));
    from_->setPlaceholderText(QStringLiteral("başlangıç"));
    from_->setFixedWidth(140);
    to_ = new QLineEdit;
    to_->setObjectName(QStringLiteral("To"));
    to_->setPlaceholderText(QStringLiteral("bitiş"));
    to_->setFixedWidth(140);
    QPushButton* clear = Ui::B(
        QStringLiteral("Temizle"), [this] { Clear(); }, QStringLiteral("sm quiet"));
    column->addWidget(Ui::Row(10, {search_, Ui::T(QStringLiteral("Ctrl+F"), QStringLiteral("cap")), product_, from_,
                                   Ui::T(QStringLiteral("–")), to_, clear}));
    filters_ = {FilterButton(QStringLiteral("Bugün"), QStringLiteral("bugun")),
                FilterButton(QStringLiteral("Bu hafta"), QStringLiteral("hafta")),
                FilterButton(QStringLiteral("Yarım kalan"), QStringLiteral("yarim"))};
    column->addWidget(
        Ui::Row(8, {filters_[0], filters_[1], filters_[2],
                    Ui::T(QStringLiteral("Türkçe harf katlamalı tam metin arama (FTS5) · iş no'da O/0, I/1 fark etmez"),
                          QStringLiteral("cap"))}));

    // Connected only after the product list is filled: the first addItem moves the current index
    // from -1 to 0, which would otherwise start the search timer during construction.
    connect(search_, &QLineEdit::textChanged, this, [this] { Restart(); });
    connect(product_, &QComboBox::currentIndexChanged, this, [this] { Restart(); });
    connect(from_, &QLineEdit::textChanged, this, [this] { Restart(); });
    connect(to_, &QLineEdit::textChanged, this, [this] { Restart(); });
    return bar;
}

QPushButton* ArchiveWindow::FilterButton(const QString& label, const QString& key) {
    QPushButton* button = Ui::B(label, {}, QStringLiteral("sm"));
    button->setObjectName(QStringLiteral("Filter-") + key);
    button->setCheckable(true);
    // clicked comes from the user's clicks and not from setChecked, so ShowFilter can set the
    // marks without coming back here. Clicking the active filter again unchecks it and removes the
    // filter.
    connect(button, &QPushButton::clicked, this,
            [this, key](bool checked) { SetFilter(checked ? std::optional<QString>(key) : std::nullopt); });
    return button;
}

QWidget* ArchiveWindow::BuildStatusBar() {
    auto* bar = new QFrame;
    SetClasses(bar, QStringLiteral("bar ruleT"));
    bar->setFixedHeight(28);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 0, 12, 0);
    status_ = Ui::T({}, QStringLiteral("cap"));
    status_->setObjectName(QStringLiteral("Status"));
    row->addWidget(status_);
    return bar;
}

QWidget* ArchiveWindow::BuildCardPane() {
    auto* pane = new QFrame;
    SetClasses(pane, QStringLiteral("bar ruleL"));
    pane->setFixedWidth(440);
    auto* column = new QVBoxLayout(pane);
    // The one pixel at the left keeps the scroll area off the frame's edge, where the dividing
    // rule is drawn.
    column->setContentsMargins(1, 0, 0, 0);
    cardHost_ = new QScrollArea;
    cardHost_->setObjectName(QStringLiteral("Card"));
    cardHost_->setWidgetResizable(true);
    cardHost_->setFrameShape(QFrame::NoFrame);
    cardHost_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(cardHost_);
    return pane;
}

QString ArchiveWindow::StatusText() const {
    return status_->text();
}

std::optional<QString> ArchiveWindow::Filter() const {
    const QString key = viewModel_->Filter();
    // The view-model stores no filter as an empty string; callers get nullopt for it.
    return key.isEmpty() ? std::nullopt : std::optional<QString>(key);
}

void ArchiveWindow::Restart() {
    // Starting over pushes the search back, so a burst of keystrokes closer together than
    // DebounceMs leads to one search after the last of them.
    debounce_.stop();
    debounce_.start();
}

void ArchiveWindow::SetFilter(const std::optional<QString>& key) {
    viewModel_->setFilter(key.value_or(QString()));
    // Called here as well as through FilterChanged, because a click has already toggled the button
    // itself; the marks then follow the filter even if setFilter raises no change.
    ShowFilter();
    Restart();
}

void ArchiveWindow::ShowFilter() {
    for (int i = 0; i < 3; ++i) {
        filters_[i]->setChecked(viewModel_->Filter() == FilterKeys[i]);
        SetClass(filters_[i], QStringLiteral("on"), filters_[i]->isChecked());
    }
}

// Each field that really changes restarts the timer, and SetFilter restarts it once more at the
// end. The whole reset therefore leads to a single search, which also runs when everything was
// empty already.
void ArchiveWindow::Clear() {
    search_->clear();
    from_->clear();
    to_->clear();
    product_->setCurrentIndex(0);
    SetFilter(std::nullopt);
}

void ArchiveWindow::Run() {
    // Takes the product entry's data, not its visible label.
    viewModel_->Search({search_->text(), product_->currentData().toString(), from_->text(), to_->text()});
}

void ArchiveWindow::ShowRows() {
    const std::vector<archive::JobRow>& rows = viewModel_->Rows();
    {
        // Clearing the list and setting the current row would emit currentRowChanged, and Select
        // would then overwrite the very selection that is restored below.
        const QSignalBlocker quiet(list_);
        list_->clear();
        // Both vectors get their new length before the loop, because RowView stores its picture
        // label in thumbs_ by index. Resetting the flags lets every new row ask for its picture
        // again.
        thumbs_.assign(rows.size(), nullptr);
        thumbAsked_.assign(rows.size(), false);
        for (size_t i = 0; i < rows.size(); ++i) {
            auto* item = new QListWidgetItem(list_);
            // Only the height matters: with a width of 0 the row is stretched to the list's width
            // and never asks for a horizontal scroll bar.
            item->setSizeHint(QSize(0, RowHeight));
            list_->setItemWidget(item, RowView(viewModel_->RowItem(i), static_cast<int>(i)));
        }
        list_->setCurrentRow(viewModel_->Selected());
    }
    // The new rows may all fit without scrolling, so no scroll signal can be relied on to load the
    // first pictures.
    LoadVisibleThumbnails();
    emit Searched();
}

std::optional<archive::JobRow> ArchiveWindow::SelectedRow() const {
    return viewModel_->SelectedRow();
}

// Two lines beside the picture, so a row reads whole also in the smallest
// window: number, customer and state above; phone, package and date below.
QWidget* ArchiveWindow::RowView(const app::vm::ArchiveRowItem& row, int index) {
    auto* view = new QWidget;
    view->setFixedHeight(RowHeight);
    auto* line = new QHBoxLayout(view);
    line->setContentsMargins(10, 0, 10, 0);
    line->setSpacing(10);
    auto* thumb = new QLabel;
    thumb->setObjectName(QStringLiteral("Thumb"));
    thumb->setTextFormat(Qt::PlainText);
    thumb->setFixedSize(44, 52);
    thumb->setAlignment(Qt::AlignCenter);
    line->addWidget(thumb);
    // Remembered so that ShowThumbnail can fill the cell when the picture arrives; thumbs_ must
    // already be long enough.
    thumbs_[static_cast<size_t>(index)] = thumb;
    auto* texts = new QWidget;
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(Ui::T(row.JobNo, QStringLiteral("num"), std::nullopt, 600));
    auto* customer = new ElidedLabel;
    customer->SetFullText(row.Customer);
    // The customer name takes the spare width, which keeps the state mark at the right edge.
    top->addWidget(customer, 1);
    top->addWidget(Ui::Gate(row.StateLabel, row.StateLevel), 0, Qt::AlignVCenter);
    column->addLayout(top);
    column->addWidget(Ui::T(row.Phone + QStringLiteral(" · ") + row.Package + QStringLiteral(" · ") + row.When,
                            QStringLiteral("cap num")));
    line->addWidget(texts, 1, Qt::AlignVCenter);
    return view;
}

// Asks for the pictures of rows in view, once per row and result list, so a long result does not
// load everything at once. It runs after each rebuild and on every scroll.
void ArchiveWindow::LoadVisibleThumbnails() {
    const QRect visible = list_->viewport()->rect();
    for (int i = 0; i < list_->count(); ++i) {
        const size_t index = static_cast<size_t>(i);
        // ShowRows blocks the list's signals but not those of its scroll bar, so this can run in
        // the middle of a rebuild, when the list and the flags may differ in length.
        if (index >= thumbAsked_.size() || thumbAsked_[index]) continue;
        // Item rectangles are in viewport coordinates and move with the scrolling. With rows of 56
        // in a viewport 560 high, scrolled down by 28, rows 0 to 10 intersect it: 11 rows, the
        // first and last by half.
        if (!list_->visualItemRect(list_->item(i)).intersects(visible)) continue;
        // Set before the request, so further scrolling does not repeat it. A picture that never
        // arrives is not asked for again until the next rebuild.
        thumbAsked_[index] = true;
        viewModel_->LoadThumbnail(index);
    }
}

// Only while the row's cell lives.
void ArchiveWindow::ShowThumbnail(int index, const QImage& image) {
    if (index < 0 || index >= static_cast<int>(thumbs_.size())) return;
    QLabel* cell = thumbs_[static_cast<size_t>(index)];
    if (!cell) return;
    cell->setProperty("picture", image);
    // The picture fits inside the cell with its proportions kept: 600 x 800 in a cell of 44 x 52
    // is limited by the height and becomes 39 x 52.
    cell->setPixmap(QPixmap::fromImage(image.scaled(cell->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

QImage ArchiveWindow::Thumbnail(int row) const {
    // A null image also comes back for a row whose picture has not arrived, since its property is
    // then unset.
    if (row < 0 || row >= static_cast<int>(thumbs_.size()) || !thumbs_[static_cast<size_t>(row)]) return {};
    return thumbs_[static_cast<size_t>(row)]->property("picture").value<QImage>();
}

void ArchiveWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    if (event->modifiers().testFlag(Qt::ControlModifier) && event->key() == Qt::Key_F) {
        search_->setFocus();
        search_->selectAll();
        return;
    }
    if (event->modifiers().testFlag(Qt::ControlModifier) && event->key() == Qt::Key_P) {
        // Without a selected row the key goes on to the base class. With one, package and printer
        // are left unset and copies is 0; the card's own fields are not read here.
        if (const auto row = SelectedRow()) {
            viewModel_->Reprint(*row, std::nullopt, false, std::nullopt, 0);
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void ArchiveWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window can be shown again after being hidden; only the first show sets the initial text
    // and searches, so later ones keep the operator's fields and results.
    if (opened_) return;
    opened_ = true;
    if (!initialText_.isEmpty()) {
        // Otherwise the text change would start the timer and repeat the search that Run starts
        // right below.
        const QSignalBlocker quiet(search_);
        search_->setText(initialText_);
    }
    Run();
    search_->setFocus();
}

void ArchiveWindow::closeEvent(QCloseEvent* event) {
    // A search still waiting for its timer must not start once the window is closed.
    debounce_.stop();
    QWidget::closeEvent(event);
}

// ---- job card -----------------------------------------------------------------

namespace {

QWidget* Empty(const QString& text) {
    QLabel* label = Ui::T(text, QStringLiteral("cap"));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setContentsMargins(16, 16, 16, 16);
    return label;
}

QLabel* Cap(const QString& text) {
    return Ui::T(text, QStringLiteral("cap"), std::nullopt, std::nullopt, true);
}

}  // namespace

void ArchiveWindow::ShowCard(const std::optional<archive::JobRow>& row) {
    // Only passes the request on; the pane is rebuilt by the overload below when CardChanged
    // arrives.
    viewModel_->ShowCard(row);
}

void ArchiveWindow::ShowCard() {
    const std::optional<app::vm::JobCard>& card = viewModel_->Card();
    // The scroll area deletes its former widget at once. CardView runs first, so cardPhoto_
    // already points to the new card's label when the old one goes.
    cardHost_->setWidget(card ? CardView(*card) : Empty(viewModel_->CardText()));
}

// Builds a complete new card from the given data instead of updating the present one. Optional
// lines are left out when they have no value, and the buttons keep their own copies of what they
// need.
QWidget* ArchiveWindow::CardView(const app::vm::JobCard& shown) {
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("JobCard"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    column->addWidget(Ui::Row(8, {Ui::T(shown.Title, QStringLiteral("h")), Ui::Gate(shown.StateLabel, shown.GateLevel),
                                  Ui::T(shown.Placement, QStringLiteral("cap"))}));
    column->addWidget(Ui::T(shown.Customer, {}, 16, 600));
    if (shown.OldNumbers) column->addWidget(Cap(*shown.OldNumbers));
    column->addWidget(Cap(shown.Summary));

    auto* photo = new QLabel;
    photo->setObjectName(QStringLiteral("CardPhoto"));
    photo->setTextFormat(Qt::PlainText);
    photo->setFixedHeight(220);
    photo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    column->addWidget(photo);
    // The picture comes later through CardPhotoLoaded and finds its label here. The fixed height
    // reserves its place, so the lines below do not jump.
    cardPhoto_ = photo;
    if (shown.RecipeSource) column->addWidget(Cap(*shown.RecipeSource));
    if (shown.MasterLine) column->addWidget(Cap(*shown.MasterLine));
    if (shown.Outputs) column->addWidget(Cap(*shown.Outputs));
    if (shown.FolderMissing)
        column->addWidget(Cap(QStringLiteral("İş klasörüne şu an erişilemiyor (arşiv kökü bağlı değil).")));

    // Reprint panel.
    auto* copies = new QSpinBox;
    copies->setObjectName(QStringLiteral("Copies"));
    copies->setRange(1, 50);
    copies->setFixedWidth(110);
    // The spin box limits the value to its range, so a count of 0 shows as 1.
    copies->setValue(shown.Copies);
    auto* printer = new QComboBox;
    printer->setObjectName(QStringLiteral("Printer"));
    printer->setMinimumWidth(180);
    printer->addItems(shown.Printers);
    printer->setCurrentIndex(shown.PrinterIndex);
    auto* package = new QComboBox;
    package->setObjectName(QStringLiteral("Package"));
    package->setMinimumWidth(200);  // with the panel's padding the row still fits the 440 pane
    for (const auto& [name, id] : shown.Packages)
        package->addItem(name, id);
    package->setCurrentIndex(shown.PackageIndex);
    // Copied because the click handlers outlive this call, while shown refers to a card that the
    // view-model may replace in the meantime.
    const archive::JobRow row = shown.Row;
    QPushButton* same = Ui::B(
        QStringLiteral("Aynı şablonla tekrar bas"),
        [this, row, printer, copies] { viewModel_->ReprintSame(row, printer->currentText(), copies->value()); },
        QStringLiteral("primary"), QStringLiteral("Ctrl+P"));
    same->setObjectName(QStringLiteral("ReprintSame"));
    same->setEnabled(shown.Printable);
    QPushButton* other = Ui::B(QStringLiteral("Bas"), [this, row, printer, copies, package] {
        // The index is -1 when no package is chosen, as with an empty list; there is then no id to
        // pass.
        if (package->currentIndex() < 0) return;
        viewModel_->ReprintAs(row, package->currentData().toString(), printer->currentText(), copies->value());
    });
    other->setObjectName(QStringLiteral("ReprintOther"));
    other->setEnabled(shown.CanReprintOther);
    auto* reprint = new QWidget;
    auto* reprintColumn = new QVBoxLayout(reprint);
    reprintColumn->setContentsMargins(0, 0, 0, 0);
    reprintColumn->setSpacing(8);
    reprintColumn->addWidget(same, 0, Qt::AlignLeft);
    reprintColumn->addWidget(Ui::Row(8, {Ui::T(QStringLiteral("Kâğıt")), copies, printer}));
    reprintColumn->addWidget(Ui::Row(8, {Ui::T(QStringLiteral("Başka ölçüde:")), package, other}));
    reprintColumn->addWidget(
        Cap(QStringLiteral("Ölçü değişince ana kopyadan yeniden kırpılır; yüz noktaları ve kılavuzlar "
                           "tarifte kayıtlı, model çalışmaz.")));
    column->addWidget(Ui::Panel(reprint));

    QPushButton* digital = Ui::B(QStringLiteral("Dijital gönder…"), [this, row] {
        std::unique_ptr<DigitalSendDialog> dialog;
        try {
            // A failure to build the dialog ends in the status line, and the card stays as it is.
            dialog = std::make_unique<DigitalSendDialog>(viewModel_->Port(), row, this);
        } catch (const std::exception& e) {
            viewModel_->setStatusText(QStringLiteral("Dijital gönderim açılamadı: ") + QString::fromUtf8(e.what()));
            return;
        }
        dialog->exec();
        dialog.reset();
        // Asks for the same job again once the dialog is destroyed, so that the card can show what
        // the dialog added to the delivery log.
        ShowCard(row);
    });
    digital->setObjectName(QStringLiteral("Digital"));
    digital->setEnabled(shown.CanSendDigital);
    // Captures the whole card by value, for the same reason as the row copy above.
    QPushButton* open = Ui::B(QStringLiteral("Klasörü aç"), [this, shown] { viewModel_->OpenFolder(shown); });
    open->setObjectName(QStringLiteral("OpenFolder"));
    open->setEnabled(!shown.FolderMissing);
    QPushButton* erase = Ui::B(
        QStringLiteral("Kişiyi sil (KVKK)"), [this, row] { DeletePerson(row); }, QStringLiteral("danger"));
    erase->setObjectName(QStringLiteral("DeletePerson"));
    column->addWidget(Ui::Row(8, {digital, open, erase}));

    column->addWidget(Ui::T(QStringLiteral("Teslim günlüğü"), QStringLiteral("lbl")));
    if (shown.Deliveries.empty()) column->addWidget(Cap(QStringLiteral("Bu işte henüz teslim kaydı yok —")));
    for (const app::vm::DeliveryItem& delivery : shown.Deliveries) {
        // The text takes the rest of the card's width and wraps only there.
        auto* entry = new QHBoxLayout;
        entry->setSpacing(8);
        entry->addWidget(Ui::Gate(delivery.Status, delivery.Level), 0, Qt::AlignVCenter);
        entry->addWidget(Cap(delivery.Line), 1);
        column->addLayout(entry);
    }
    column->addWidget(Ui::T(QStringLiteral("Geçmiş"), QStringLiteral("lbl")));
    for (const QString& event : shown.Events)
        column->addWidget(Cap(event));
    // Takes up the spare height when the card is shorter than the pane, which keeps the lines
    // together at the top.
    column->addStretch(1);
    return card;
}

// ---- reprint and deletion ----------------------------------------------------

void ArchiveWindow::Reprint(const archive::JobRow& row, std::optional<app::PackageDef> package, bool toPdf,
                            std::optional<std::string> printer, int copies) {
    viewModel_->Reprint(row, std::move(package), toPdf, std::move(printer), copies);
}

void ArchiveWindow::DeletePerson(const archive::JobRow& row) {
    // Nothing reaches the view-model unless the operator confirms the question, whose text is made
    // for this row.
    if (!Confirm::Ask(this, QStringLiteral("Kişiyi sil (KVKK)"), ArchiveViewModel::DeleteQuestion(row),
                      QStringLiteral("Kalıcı olarak sil"), true))
        return;
    viewModel_->DeletePerson(row);
}

}  // namespace velmaro::ui
