#include "app/views/ArchiveWindow.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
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
#include <algorithm>
#include <chrono>
#include <filesystem>

#include "app/controls/Classes.h"
#include "app/controls/Ui.h"
#include "app/services/AppServices.h"
#include "app/services/ArchiveService.h"
#include "app/services/Fmt.h"
#include "app/services/Log.h"
#include "app/viewmodels/QtText.h"
#include "app/views/BitmapImage.h"
#include "app/views/Confirm.h"
#include "app/views/DigitalSendDialog.h"
#include "app/views/ViewKit.h"
#include "archive/DeliveryLog.h"
#include "archive/JobState.h"
#include "archive/VelmaroPaths.h"

namespace velmaro::ui {
namespace {

using Dispatch = app::vm::Ui;
namespace fs = std::filesystem;

constexpr int RowHeight = 56;

const QString AllProducts = QStringLiteral("Tüm ürünler");
const QString ToPdf = QStringLiteral("PDF'e kaydet");
const char* const ProductWords[] = {"biyometrik", "vesikalık", "vize", "okul", "abd", "duvar"};

using app::vm::Q;
QString Q(const std::optional<std::string>& s) {
    return s ? Q(*s) : QString();
}

QString StateLabel(const std::string& state) {
    return Q(archive::JobState::Label(state).value_or(state));
}

// Drafts and processed jobs are unfinished (yellow); a job waiting for its
// deletion is red; everything else is done (green).
QString StateLevel(const std::string& state) {
    if (state == "taslak" || state == "islendi") return QStringLiteral("yellow");
    if (state == "silinecek") return QStringLiteral("red");
    return QStringLiteral("green");
}

QString WhenText(const DateTimeOffset& at) {
    return Q(app::Fmt::Date(at)) + QStringLiteral(" ") + Q(app::Fmt::Time(at));
}

// "dd.MM.yyyy" as typed; nothing when empty or not a date.
std::optional<CivilDate> DateOf(const QLineEdit* box) {
    const QDate date = QDate::fromString(box->text().trimmed(), QStringLiteral("dd.MM.yyyy"));
    if (!date.isValid()) return std::nullopt;
    return CivilDate{date.year(), date.month(), date.day()};
}

std::vector<app::PackageDef> CatalogPackages() {
    return app::AppServices::Current().Packages.Packages();
}

// The printer names, once the printer list is ready; none while it is made or after it failed.
QStringList PrinterNames() {
    QStringList names;
    auto& printers = app::AppServices::Current().Printers;
    if (!printers.valid() || printers.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return names;
    try {
        for (const auto& p : printers.get())
            names << Q(p.Name);
    } catch (const std::exception&) {
    }
    return names;
}

}  // namespace

struct ArchiveWindow::Found {
    std::vector<archive::JobRow> Rows;
    double Ms = 0;
    int64_t Count = 0;
    std::optional<fs::path> Base;
};

ArchiveWindow::ArchiveWindow(QWidget* owner, const QString& initialText)
    : QWidget(owner, Qt::Window), initialText_(initialText) {
    setObjectName(QStringLiteral("ArchiveWindow"));
    setAttribute(Qt::WA_StyledBackground);
    SetClasses(this, QStringLiteral("window"));
    setWindowTitle(QStringLiteral("Velmaro — Arşiv"));
    const app::AppArgs& args = app::AppServices::Current().Args;
    setMinimumSize(1000, 600);
    resize(std::min(args.Width, 1366), std::min(args.Height, 860));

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
    connect(list_, &QListWidget::currentRowChanged, this,
            [this](int) { Dispatch::Guard([this] { ShowCard(SelectedRow()); }); });
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { LoadVisibleThumbnails(); });
    ShowCard(std::nullopt);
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
    product_->addItem(AllProducts, QString());
    for (const auto& p : CatalogPackages())
        product_->addItem(Q(p.Name), Q(p.Id));
    for (const char* word : ProductWords)
        product_->addItem(QString::fromUtf8(word), QString::fromUtf8(word));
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
    column->setContentsMargins(1, 0, 0, 0);
    cardHost_ = new QScrollArea;
    cardHost_->setObjectName(QStringLiteral("Card"));
    cardHost_->setWidgetResizable(true);
    cardHost_->setFrameShape(QFrame::NoFrame);
    cardHost_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(cardHost_);
    return pane;
}

QString ArchiveWindow::MaskPhone(const std::optional<std::string>& phone) {
    QString digits;
    for (const char c : phone.value_or(std::string()))
        if (c >= '0' && c <= '9') digits += QLatin1Char(c);
    if (digits.size() < 8) return digits.isEmpty() ? QStringLiteral("—") : digits;
    const int n = static_cast<int>(digits.size());
    return digits.left(4) + QStringLiteral(" ••• ") + digits.mid(n - 4, 2) + QStringLiteral(" ") + digits.right(2);
}

QString ArchiveWindow::StatusText() const {
    return status_->text();
}

void ArchiveWindow::SetStatus(const QString& text) {
    status_->setText(text);
}

void ArchiveWindow::Restart() {
    debounce_.stop();
    debounce_.start();
}

void ArchiveWindow::SetFilter(const std::optional<QString>& key) {
    filter_ = key;
    const QStringList keys = {QStringLiteral("bugun"), QStringLiteral("hafta"), QStringLiteral("yarim")};
    for (int i = 0; i < 3; ++i) {
        filters_[i]->setChecked(key && *key == keys[i]);
        SetClass(filters_[i], QStringLiteral("on"), filters_[i]->isChecked());
    }
    Restart();
}

void ArchiveWindow::Clear() {
    search_->clear();
    from_->clear();
    to_->clear();
    product_->setCurrentIndex(0);
    SetFilter(std::nullopt);
}

void ArchiveWindow::Run() {
    app::AppServices& services = app::AppServices::Current();
    const std::shared_ptr<archive::JobArchive> archive = services.Archive();
    if (!archive) {
        searches_.Next();  // a search still running is now out of date
        SetStatus(Q(services.ArchiveError().value_or("arşiv açık değil")));
        emit Searched();
        return;
    }
    archive::ArchiveQuery query;
    query.Text = search_->text().toStdString();
    query.From = DateOf(from_);
    query.To = DateOf(to_);
    const QString product = product_->currentData().toString();
    if (!product.isEmpty()) query.Product = product.toStdString();
    if (filter_) query.Filter = filter_->toStdString();
    query.Limit = Limit;
    const uint64_t g = searches_.Next();
    const QString text = search_->text();
    Dispatch::OffUi<Found>(
        this,
        [archive, query] {
            const auto started = std::chrono::steady_clock::now();
            Found found;
            found.Rows = archive->Search(query);
            found.Ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            found.Count = archive->Count();
            found.Base = archive->ArchiveBase();
            return found;
        },
        [this, g] { return searches_.IsCurrent(g); }, [this, text](Found found) { ShowRows(std::move(found), text); },
        [this](std::string message) {
            SetStatus(QStringLiteral("Aranamadı: ") + Q(message));
            app::Log::Write("arşiv araması: " + message);
            emit Searched();
        });
}

void ArchiveWindow::ShowRows(Found found, const QString& text) {
    const std::optional<archive::JobRow> before = SelectedRow();
    {
        const QSignalBlocker quiet(list_);
        list_->clear();
        rows_ = std::move(found.Rows);
        thumbs_.assign(rows_.size(), nullptr);
        thumbAsked_.assign(rows_.size(), false);
        for (size_t i = 0; i < rows_.size(); ++i) {
            auto* item = new QListWidgetItem(list_);
            item->setSizeHint(QSize(0, RowHeight));
            list_->setItemWidget(item, RowView(rows_[i], static_cast<int>(i)));
        }
    }
    QString status = QString::number(rows_.size()) +
                     (static_cast<int>(rows_.size()) >= Limit ? QStringLiteral("+") : QString()) +
                     QStringLiteral(" sonuç");
    if (!text.trimmed().isEmpty()) status += QStringLiteral(" \"") + text + QStringLiteral("\" için");
    status += QStringLiteral(" · ") + QString::number(std::llround(found.Ms)) + QStringLiteral(" ms · arşivde ") +
              QString::number(found.Count) + QStringLiteral(" iş · kök ") +
              (found.Base ? QString::fromStdString(found.Base->string()) : QStringLiteral("erişilemez"));
    SetStatus(status);

    int select = rows_.empty() ? -1 : 0;
    for (size_t i = 0; before && i < rows_.size(); ++i) {
        if (rows_[i].JobNo == before->JobNo) {
            select = static_cast<int>(i);
            break;
        }
    }
    list_->setCurrentRow(select);
    ShowCard(SelectedRow());
    LoadVisibleThumbnails();
    emit Searched();
}

std::optional<archive::JobRow> ArchiveWindow::SelectedRow() const {
    const int row = list_->currentRow();
    if (row < 0 || row >= static_cast<int>(rows_.size())) return std::nullopt;
    return rows_[static_cast<size_t>(row)];
}

// Two lines beside the picture, so a row reads whole also in the smallest
// window: number, customer and state above; phone, package and date below.
QWidget* ArchiveWindow::RowView(const archive::JobRow& row, int index) {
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
    thumbs_[static_cast<size_t>(index)] = thumb;
    auto* texts = new QWidget;
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(Ui::T(Q(row.JobNo), QStringLiteral("num"), std::nullopt, 600));
    auto* customer = new ElidedLabel;
    customer->SetFullText(row.Customer      ? Q(*row.Customer)
                          : row.ParentJobNo ? QStringLiteral("aile işi · ") + Q(*row.ParentJobNo)
                                            : QStringLiteral("—"));
    top->addWidget(customer, 1);
    top->addWidget(Ui::Gate(StateLabel(row.State), StateLevel(row.State)), 0, Qt::AlignVCenter);
    column->addLayout(top);
    column->addWidget(Ui::T(MaskPhone(row.Phone) + QStringLiteral(" · ") + Q(row.Package) + QStringLiteral(" · ") +
                                WhenText(row.Created),
                            QStringLiteral("cap num")));
    line->addWidget(texts, 1, Qt::AlignVCenter);
    return view;
}

void ArchiveWindow::LoadVisibleThumbnails() {
    const QRect visible = list_->viewport()->rect();
    const uint64_t g = searches_.Current();
    for (int i = 0; i < list_->count(); ++i) {
        const size_t index = static_cast<size_t>(i);
        if (index >= thumbAsked_.size() || thumbAsked_[index]) continue;
        if (!list_->visualItemRect(list_->item(i)).intersects(visible)) continue;
        thumbAsked_[index] = true;
        const archive::JobRow row = rows_[index];
        QPointer<QLabel> cell = thumbs_[index];
        Dispatch::OffUi<QImage>(
            this,
            [row] {
                const auto picture = app::ArchiveService::Thumbnail(row);
                return picture ? ImageOf(*picture) : QImage();  // the decoded picture goes here
            },
            // Only for the rows of the search shown now, and while the row's cell lives.
            [this, g, cell] { return searches_.IsCurrent(g) && cell; },
            [cell](QImage image) {
                if (image.isNull()) return;
                cell->setProperty("picture", image);
                cell->setPixmap(
                    QPixmap::fromImage(image.scaled(cell->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
            },
            {});
    }
}

QImage ArchiveWindow::Thumbnail(int row) const {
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
        if (const auto row = SelectedRow()) {
            Reprint(*row, std::nullopt, false, std::nullopt, 0);
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void ArchiveWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (opened_) return;
    opened_ = true;
    if (!initialText_.isEmpty()) {
        const QSignalBlocker quiet(search_);
        search_->setText(initialText_);
    }
    Run();
    search_->setFocus();
}

void ArchiveWindow::closeEvent(QCloseEvent* event) {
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

int RecordCopies(const app::ArchiveService::JobDetail& detail) {
    return detail.Tarif && detail.Tarif->Package ? detail.Tarif->Package->Copies : 1;
}

QString RecipeSourceLine(const Recipe& recipe) {
    const auto& source = recipe.Source.Get();
    const auto& analysis = recipe.Analysis.Get();
    const double headPx = analysis.Gate ? analysis.Gate->HeadPx : 0;
    return QStringLiteral("Kaynak ") + Q(source.FileName.Get()) + QStringLiteral(" · ") +
           QString::number(source.OriginalWidth) + QStringLiteral("×") + QString::number(source.OriginalHeight) +
           QStringLiteral(" · baş ") + Q(app::Fmt::Int(headPx)) + QStringLiteral(" px");
}

QString DeliveryLine(const archive::DeliveryEntry& entry) {
    QString line = WhenText(entry.Ts) + QStringLiteral(" · ") + Q(archive::DeliveryLog::Kind(entry.Kind)) +
                   QStringLiteral(" · ") + Q(entry.Detail);
    if (entry.RecipientMasked) line += QStringLiteral(" · ") + Q(*entry.RecipientMasked);
    if (entry.ConsentAt) line += QStringLiteral(" · rıza ") + Q(app::Fmt::Time(*entry.ConsentAt));
    if (entry.ExpiresAt)
        line += QStringLiteral(" · bağlantı ") + Q(app::Fmt::Date(*entry.ExpiresAt)) + QStringLiteral("'e kadar");
    return line;
}

QString DeliveryLevel(const std::string& status) {
    if (status == "tamam") return QStringLiteral("green");
    if (status == "hata") return QStringLiteral("red");
    return QStringLiteral("yellow");
}

}  // namespace

void ArchiveWindow::ShowCard(const std::optional<archive::JobRow>& row) {
    const uint64_t g = cards_.Next();
    if (!row) {
        cardHost_->setWidget(Empty(QStringLiteral("Bir iş seçin")));
        return;
    }
    app::ArchiveService::JobDetail detail;
    try {
        detail = app::ArchiveService::Detail(*row);
    } catch (const std::exception& e) {
        cardHost_->setWidget(Empty(Q(std::string(e.what()))));
        return;
    }
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("JobCard"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    const std::string& state = row->State;
    const QString gateLevel =
        state == "taslak" || state == "islendi" ? QStringLiteral("yellow") : QStringLiteral("green");
    std::string placement;
    try {
        placement = app::ArchiveService::A().Placement(*row);
    } catch (const std::exception&) {
    }
    column->addWidget(Ui::Row(8, {Ui::T(QStringLiteral("İş ") + Q(row->JobNo), QStringLiteral("h")),
                                  Ui::Gate(StateLabel(state), gateLevel), Ui::T(Q(placement), QStringLiteral("cap"))}));
    column->addWidget(Ui::T(row->Customer ? Q(*row->Customer) : QStringLiteral("Müşteri adı yok"), {}, 16, 600));
    if (detail.Tarif && !detail.Tarif->OldJobNos.empty()) {
        QStringList old;
        for (const auto& no : detail.Tarif->OldJobNos)
            old << Q(no);
        column->addWidget(Cap(QStringLiteral("Eski no: ") + old.join(QStringLiteral(", "))));
    }
    column->addWidget(Cap(WhenText(row->Created) + QStringLiteral(" · ") + Q(row->Package) + QStringLiteral(" · ") +
                          QString::number(RecordCopies(detail)) + QStringLiteral(" kâğıt · telefon ") +
                          MaskPhone(row->Phone)));

    auto* photo = new QLabel;
    photo->setObjectName(QStringLiteral("CardPhoto"));
    photo->setTextFormat(Qt::PlainText);
    photo->setFixedHeight(220);
    photo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    column->addWidget(photo);
    if (detail.Folder) {
        const fs::path folder = *detail.Folder / "cikti";
        QPointer<QLabel> cell(photo);
        Dispatch::OffUi<QImage>(
            this,
            [folder] {
                std::vector<fs::path> photos;
                std::error_code none;
                for (const auto& entry : fs::directory_iterator(folder, none))
                    if (entry.is_regular_file() && entry.path().extension() == ".jpg") photos.push_back(entry.path());
                std::sort(photos.begin(), photos.end());
                return photos.empty() ? QImage() : QImage(QString::fromStdString(photos.front().string()));
            },
            [this, g, cell] { return cards_.IsCurrent(g) && cell; },
            [cell](QImage image) {
                if (image.isNull()) return;
                cell->setProperty("picture", image);
                cell->setPixmap(QPixmap::fromImage(image.scaledToHeight(220, Qt::SmoothTransformation)));
            },
            {});
    }
    if (detail.Recipe) {
        column->addWidget(Cap(RecipeSourceLine(*detail.Recipe)));
        const auto& master = detail.Recipe->Master.Get();
        QString line = QStringLiteral("Ana kopya transparan PNG ") + QString::number(master.Width) +
                       QStringLiteral("×") + QString::number(master.Height);
        if (detail.Recipe->Edits && !detail.Recipe->Edits->IsEmpty())
            line += QStringLiteral(" · elle düzeltme kayıtlı");
        column->addWidget(Cap(line));
    }
    if (detail.Tarif) {
        QStringList files;
        for (const auto& output : detail.Tarif->Outputs)
            if (output.Kind == "cikti" || output.Kind == "baski") files << Q(output.File);
        if (!files.isEmpty()) column->addWidget(Cap(QStringLiteral("Çıktılar: ") + files.join(QStringLiteral(" · "))));
    }
    if (!detail.Folder)
        column->addWidget(Cap(QStringLiteral("İş klasörüne şu an erişilemiyor (arşiv kökü bağlı değil).")));

    // Reprint panel.
    const bool printable = detail.Folder && state != "taslak" && state != "silinecek";
    auto* copies = new QSpinBox;
    copies->setObjectName(QStringLiteral("Copies"));
    copies->setRange(1, 50);
    copies->setFixedWidth(110);
    copies->setValue(RecordCopies(detail));
    auto* printer = new QComboBox;
    printer->setObjectName(QStringLiteral("Printer"));
    printer->setMinimumWidth(180);
    const QStringList printers = PrinterNames();
    printer->addItems(printers);
    printer->addItem(ToPdf);
    const QString remembered = Q(app::AppServices::Current().Settings.Printer);
    printer->setCurrentIndex(std::max(0, static_cast<int>(printers.indexOf(remembered))));
    auto* package = new QComboBox;
    package->setObjectName(QStringLiteral("Package"));
    package->setMinimumWidth(200);  // with the panel's padding the row still fits the 440 pane
    const std::optional<std::string> recordPackage =
        detail.Tarif && detail.Tarif->Package ? std::optional(detail.Tarif->Package->Id) : std::nullopt;
    int firstOther = -1;
    for (const auto& p : CatalogPackages()) {
        package->addItem(Q(p.Name), Q(p.Id));
        if (firstOther < 0 && (!recordPackage || p.Id != *recordPackage)) firstOther = package->count() - 1;
    }
    package->setCurrentIndex(std::max(0, firstOther));
    const auto chosenPrinter = [printer]() -> std::optional<std::string> {
        const QString name = printer->currentText();
        if (printer->currentIndex() < 0 || name.isEmpty() || name == ToPdf) return std::nullopt;
        return name.toStdString();
    };
    const archive::JobRow shown = *row;
    QPushButton* same = Ui::B(
        QStringLiteral("Aynı şablonla tekrar bas"),
        [this, shown, chosenPrinter, copies] {
            const auto name = chosenPrinter();
            Reprint(shown, std::nullopt, !name, name, copies->value());
        },
        QStringLiteral("primary"), QStringLiteral("Ctrl+P"));
    same->setObjectName(QStringLiteral("ReprintSame"));
    same->setEnabled(printable);
    QPushButton* other = Ui::B(QStringLiteral("Bas"), [this, shown, chosenPrinter, copies, package] {
        if (package->currentIndex() < 0) return;
        std::optional<app::PackageDef> chosen;
        for (const auto& p : CatalogPackages())
            if (Q(p.Id) == package->currentData().toString()) chosen = p;
        if (!chosen) return;
        const auto name = chosenPrinter();
        Reprint(shown, chosen, !name, name, copies->value());
    });
    other->setObjectName(QStringLiteral("ReprintOther"));
    other->setEnabled(printable && detail.Recipe.has_value());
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

    QPushButton* digital = Ui::B(QStringLiteral("Dijital gönder…"), [this, shown] {
        std::unique_ptr<DigitalSendDialog> dialog;
        try {
            dialog = std::make_unique<DigitalSendDialog>(shown, this);
        } catch (const std::exception& e) {
            SetStatus(QStringLiteral("Dijital gönderim açılamadı: ") + Q(std::string(e.what())));
            return;
        }
        dialog->exec();
        dialog.reset();
        ShowCard(shown);
    });
    digital->setObjectName(QStringLiteral("Digital"));
    digital->setEnabled(detail.Recipe.has_value() && printable);
    const std::optional<fs::path> folder = detail.Folder;
    QPushButton* open = Ui::B(QStringLiteral("Klasörü aç"), [folder] {
        if (folder) app::ArchiveService::OpenFolder(*folder);
    });
    open->setObjectName(QStringLiteral("OpenFolder"));
    open->setEnabled(folder.has_value());
    QPushButton* erase = Ui::B(
        QStringLiteral("Kişiyi sil (KVKK)"), [this, shown] { DeletePerson(shown); }, QStringLiteral("danger"));
    erase->setObjectName(QStringLiteral("DeletePerson"));
    column->addWidget(Ui::Row(8, {digital, open, erase}));

    column->addWidget(Ui::T(QStringLiteral("Teslim günlüğü"), QStringLiteral("lbl")));
    if (detail.Deliveries.empty()) column->addWidget(Cap(QStringLiteral("Bu işte henüz teslim kaydı yok —")));
    for (auto it = detail.Deliveries.rbegin(); it != detail.Deliveries.rend(); ++it) {
        // The text takes the rest of the card's width and wraps only there.
        auto* entry = new QHBoxLayout;
        entry->setSpacing(8);
        entry->addWidget(Ui::Gate(Q(it->Status), DeliveryLevel(it->Status)), 0, Qt::AlignVCenter);
        entry->addWidget(Cap(DeliveryLine(*it)), 1);
        column->addLayout(entry);
    }
    column->addWidget(Ui::T(QStringLiteral("Geçmiş"), QStringLiteral("lbl")));
    for (size_t i = 0; i < detail.Events.size() && i < 12; ++i) {
        const auto& event = detail.Events[i];
        column->addWidget(Cap(WhenText(event.Ts) + QStringLiteral(" · ") + StateLabel(event.State) +
                              QStringLiteral(" · ") + Q(event.Detail)));
    }
    column->addStretch(1);
    cardHost_->setWidget(card);
}

// ---- reprint and deletion ----------------------------------------------------

void ArchiveWindow::Reprint(const archive::JobRow& row, std::optional<app::PackageDef> package, bool toPdf,
                            std::optional<std::string> printer, int copies) {
    app::ArchiveService::JobDetail detail;
    try {
        detail = app::ArchiveService::Detail(row);
    } catch (const std::exception& e) {
        SetStatus(QStringLiteral("Tekrar basılamadı: ") + Q(std::string(e.what())));
        return;
    }
    const std::optional<archive::JobPackage> recorded =
        detail.Tarif ? detail.Tarif->Package : std::optional<archive::JobPackage>();
    if (!package && recorded) {
        for (const auto& p : CatalogPackages())
            if (p.Id == recorded->Id) package = p;
        if (!package) {
            app::PackageDef made{recorded->Id, recorded->Name, {}, recorded->Paper, {}, "auto", 2.0};
            for (const auto& item : recorded->Items)
                made.Items.push_back({item.Spec, item.Count});
            package = made;
        }
    }
    if (!package) {
        SetStatus(QStringLiteral("Paket bilgisi yok"));
        return;
    }
    if (copies <= 0) copies = recorded ? recorded->Copies : 1;
    if (!toPdf && !printer) {
        printer = app::AppServices::Current().Settings.Printer;
        if (!printer) toPdf = true;
    }
    SetStatus(QStringLiteral("Tekrar baskı hazırlanıyor…"));
    const app::PackageDef chosen = *package;
    // Every failure ends in a result line: the status never stays at "hazırlanıyor".
    const auto shown = [this, row](app::OutputResult result) {
        SetStatus(Q(result.Message) + QStringLiteral(" (") + Q(app::Fmt::Sec(result.Ms)) + QStringLiteral(")"));
        emit Message(Q(result.Message));
        std::optional<archive::JobRow> fresh;
        if (const auto archive = app::AppServices::Current().Archive()) fresh = archive->Get(row.JobNo);
        ShowCard(fresh.value_or(row));
        emit Finished();
    };
    Dispatch::OffUi<app::OutputResult>(
        this,
        [row, chosen, copies, toPdf, printer] {
            return app::ArchiveService::Reprint(row, chosen, copies, toPdf, printer);
        },
        [] { return true; }, shown,
        [shown](std::string message) {
            app::Log::Write("tekrar baskı hatası: " + message);
            shown(app::OutputResult{false, "Tekrar basılamadı: " + message, std::nullopt, 0});
        });
}

void ArchiveWindow::DeletePerson(const archive::JobRow& row) {
    const QString message = QStringLiteral("İş ") + Q(row.JobNo) + QStringLiteral(" (") +
                            (row.Customer ? Q(*row.Customer) : QStringLiteral("adsız")) +
                            QStringLiteral(") hem bu bilgisayardan hem arşiv kökünden kalıcı olarak silinecek: kaynak "
                                           "kareler, ana kopya, çıktılar, teslim günlüğü. Geri alınamaz.");
    if (!Confirm::Ask(this, QStringLiteral("Kişiyi sil (KVKK)"), message, QStringLiteral("Kalıcı olarak sil"), true))
        return;
    const std::shared_ptr<archive::JobArchive> archive = app::AppServices::Current().Archive();
    if (!archive) {
        SetStatus(QStringLiteral("arşiv açık değil"));
        return;
    }
    Dispatch::OffUi<bool>(
        this, [archive, row] { return archive->DeleteJob(row, "KVKK: kişi silme talebi"); }, [] { return true; },
        [this, row](bool reached) {
            // The number names a file of the data folder only when it is one plain name.
            std::error_code ignored;
            const fs::path cached = fs::path(row.JobNo + ".jpg");
            if (cached.filename() == cached && row.JobNo.find("..") == std::string::npos)
                fs::remove(archive::VelmaroPaths::Dir() / "kucuk" / cached, ignored);
            SetStatus(reached ? QStringLiteral("İş ") + Q(row.JobNo) + QStringLiteral(" silindi.")
                              : QStringLiteral("İş ") + Q(row.JobNo) +
                                    QStringLiteral(
                                        " bu bilgisayardan silindi; arşiv kökü erişilemez, bağlanınca silinecek."));
            Run();
            emit Finished();
        },
        [this](std::string message) {
            app::Log::Write("UI HATASI: kişi silinemedi: " + message);
            SetStatus(QStringLiteral("Silinemedi: ") + Q(message));
            emit Finished();
        });
}

}  // namespace velmaro::ui
