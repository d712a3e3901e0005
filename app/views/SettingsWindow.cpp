/*
 * Builds the settings dialog: a list of sections on the left and, in a scroll area beside it, one
 * section at a time, built afresh whenever it is chosen. Selecting a row runs Show, which picks
 * the section builder; replacing the scroll area's widget deletes the old section along with its
 * controls and unsaved input. Controls are filled from the view-model before they are connected,
 * so filling them writes nothing back. Switches reach the view-model on each toggle, package edits
 * collect in the page's own vector until saved, and the mover and update sections send requests
 * that the view-model answers by signal.
 */
#include "app/views/SettingsWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cctype>
#include <cmath>

#include "app/controls/Classes.h"
#include "app/controls/Ui.h"
#include "app/styles/Levels.h"
#include "app/viewmodels/QtText.h"
#include "app/views/AboutWindow.h"
#include "app/views/ViewKit.h"
#include "core/print/Presets.h"

namespace velmaro::ui {
namespace {

using app::vm::FitLine;
using app::vm::Fits;
using app::vm::SettingsViewModel;

// Gives 25 / 25.4 ≈ 0.98 pixels per millimetre, so a 100 × 150 mm sheet becomes a 98 × 148 pixel
// image.
constexpr int PreviewDpi = 25;
// The stored values of a package's turning, in the order the Rotate box lists them: the box's
// index is used directly as an index into this array.
const std::array<const char*, 3> RotateKeys = {"auto", "duz", "90"};

using app::vm::Q;

// The colour is written as #AARRGGBB, so a theme colour with transparency keeps its alpha in the
// style sheet.
void Colour(QLabel* label, const QString& key) {
    label->setStyleSheet(QStringLiteral("color:%1;").arg(Lv::Res(key).name(QColor::HexArgb)));
}

// The sheet at a small raster: white paper, grey cells with a darker outline.
QImage PreviewOf(const print::SheetLayout& layout) {
    const double scale = PreviewDpi / 25.4;
    // At least one pixel each way: a side that rounded to 0 would give a null image, on which
    // QPainter can't draw.
    QImage image(std::max(1, static_cast<int>(std::lround(layout.Paper.WidthMm * scale))),
                 std::max(1, static_cast<int>(std::lround(layout.Paper.HeightMm * scale))), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is 0.7 mm wide on the sheet, scaled like the cells; at this resolution that is
    // about 0.69 of a pixel, which antialiasing shows as a lighter line.
    painter.setPen(QPen(QColor(0x7A, 0x80, 0x93), 0.7 * scale));
    painter.setBrush(QColor(0xCF, 0xD3, 0xDD));
    for (const print::Cell& cell : layout.Cells)
        painter.drawRect(QRectF(cell.X * scale, cell.Y * scale, cell.W * scale, cell.H * scale));
    return image;
}

// Installed decides first: a status that reports Running without Installed still gets the grey
// chip.
QFrame* MoverChip(const archive::ServiceStatus& status) {
    if (status.Installed && status.Running) return Ui::Gate(QStringLiteral("ÇALIŞIYOR"), QStringLiteral("green"));
    if (status.Installed) return Ui::Gate(QStringLiteral("KURULU"), QStringLiteral("yellow"));
    return Ui::Gate(QStringLiteral("KURULU DEĞİL"), QStringLiteral("grey"));
}

// One package's paper, turning and gap, with its fit line and preview. Edits
// replace the package in the working list at the row's index.
class PackageRow : public QFrame {
public:
    // The row keeps references to the catalogue and to the vector, so both must stay alive as long
    // as the row can be edited, and the entry at index must stay in its place. Catalog() is
    // dereferenced without a test; the caller must build rows only when it returns a catalogue.
    PackageRow(const SettingsViewModel& settings, std::vector<app::PackageDef>& working, size_t index,
               std::function<void()> changed)
        : catalog_(*settings.Catalog()), working_(working), index_(index), changed_(std::move(changed)) {
        const app::PackageDef& package = working_[index_];
        auto* grid = new QGridLayout;
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(10);
        grid->setColumnMinimumWidth(0, 100);
        preview_ = new QLabel;
        preview_->setFixedSize(90, 120);
        preview_->setAlignment(Qt::AlignCenter);
        grid->addWidget(preview_, 0, 0, Qt::AlignTop);

        auto* name = Ui::T(Q(package.Name), {}, std::nullopt, 600);
        paper_ = new QComboBox;
        paper_->setObjectName(QStringLiteral("Paper"));
        paper_->setFixedWidth(190);
        // A paper id that isn't in the list leaves the first paper selected. The package itself
        // keeps its id until some field of the row is edited, because Edit writes all three fields
        // from the controls.
        int paperIndex = 0;
        const std::vector<print::Paper>& papers = print::Presets::Papers();
        for (size_t i = 0; i < papers.size(); ++i) {
            paper_->addItem(Q(papers[i].Name));
            if (papers[i].Id == package.Paper && paperIndex == 0) paperIndex = static_cast<int>(i);
        }
        paper_->setCurrentIndex(paperIndex);
        rotate_ = new QComboBox;
        rotate_->setObjectName(QStringLiteral("Rotate"));
        rotate_->setFixedWidth(200);
        int rotateIndex = 0;
        for (size_t i = 0; i < RotateKeys.size(); ++i) {
            rotate_->addItem(Q(app::PackageDef::RotateLabel(RotateKeys[i])));
            if (package.Rotate == RotateKeys[i]) rotateIndex = static_cast<int>(i);
        }
        rotate_->setCurrentIndex(rotateIndex);
        // One decimal with a point, whatever the system's language: QString::number always uses
        // the C locale, and the validator and Edit are set to the same form.
        gap_ = new QLineEdit(QString::number(package.GapMm, 'f', 1));
        gap_->setObjectName(QStringLiteral("Gap"));
        gap_->setFixedWidth(120);
        auto* validator = new QDoubleValidator(0, 10, 1, gap_);
        validator->setLocale(QLocale::c());
        // Standard notation keeps exponent forms such as 1e1 out of the field.
        validator->setNotation(QDoubleValidator::StandardNotation);
        gap_->setValidator(validator);
        fit_ = Wrapped({});
        fit_->setObjectName(QStringLiteral("Fit"));

        auto* column = new QVBoxLayout;
        column->setSpacing(6);
        column->addWidget(Ui::Row(8, {name, Ui::T(settings.ItemsText(package), QStringLiteral("cap"))}));
        column->addWidget(Ui::Row(10, {Ui::T(QStringLiteral("Kâğıt")), paper_, Ui::T(QStringLiteral("Yön")), rotate_,
                                       Ui::T(QStringLiteral("Boşluk (mm)")), gap_}));
        column->addWidget(fit_);
        grid->addLayout(column, 0, 1);
        auto* panelContent = new QWidget;
        panelContent->setLayout(grid);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(12, 12, 12, 12);
        outer->addWidget(panelContent);
        SetClasses(this, QStringLiteral("panel"));
        setObjectName(QStringLiteral("PackageRow"));

        // The first fit line and preview are made before the signals are connected. Nothing done
        // while filling the row reaches changed_, so a freshly opened section has no unsaved
        // changes.
        Recalculate();
        connect(paper_, &QComboBox::currentIndexChanged, this, [this] { Edit(); });
        connect(rotate_, &QComboBox::currentIndexChanged, this, [this] { Edit(); });
        // textEdited comes only from the user's typing, not from setText, and it comes for each
        // keystroke, so the fit line and preview follow the text without waiting for Enter.
        connect(gap_, &QLineEdit::textEdited, this, [this] { Edit(); });
    }

private:
    // Starts from a copy of the stored package, so the fields that have no control here, such as
    // its name, carry over unchanged. The copy must be written back before Recalculate runs,
    // because that reads the package from the vector again; changed_ comes last, when the row
    // already shows the new result.
    void Edit() {
        app::PackageDef package = working_[index_];
        // The boxes were filled from this list and from RotateKeys in order and without gaps, so a
        // box index is also the list index. currentIndex is -1 when nothing is selected, and the
        // lower bound of 0 turns that into the first entry.
        const std::vector<print::Paper>& papers = print::Presets::Papers();
        package.Paper = papers[std::max(0, paper_->currentIndex())].Id;
        package.Rotate = RotateKeys[std::max(0, rotate_->currentIndex())];
        bool ok = false;
        // Typing can pass through values the validator only rates as unfinished, so the number is
        // still limited here: 12 is stored as 10. The field keeps the text as typed; only the
        // stored value is limited.
        const double gap = QLocale::c().toDouble(gap_->text().trimmed(), &ok);
        package.GapMm = ok ? std::clamp(gap, 0.0, 10.0) : 2.0;  // an empty field means the usual 2 mm
        working_[index_] = package;
        Recalculate();
        changed_();
    }

    // Both outcomes set the text, the colour and the preview, so nothing of the previous result
    // stays behind when a package changes between fitting and not fitting. A package that doesn't
    // fit is still kept in the working vector.
    void Recalculate() {
        if (const std::optional<print::SheetLayout> layout = Fits(catalog_, working_[index_])) {
            fit_->setText(FitLine(*layout));
            Colour(fit_, QStringLiteral("VlInkMutedBrush"));
            // At this resolution a sheet is about 130 × 180 pixels: drawn at once, so no
            // older preview can ever replace a newer one.
            preview_->setPixmap(QPixmap::fromImage(PreviewOf(*layout))
                                    .scaled(preview_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        } else {
            // The text tells the user what can help: a larger paper, or automatic turning.
            fit_->setText(QStringLiteral("Sığmıyor: bu kâğıda bu adet sığmıyor; kâğıdı büyütün ya da döndürmeyi "
                                         "Otomatik yapın."));
            Colour(fit_, QStringLiteral("VlRedBrush"));
            preview_->clear();
        }
    }

    const app::PackageCatalog& catalog_;
    // Shared with the page, not copied: an edit made here is what the page's save button hands
    // over.
    std::vector<app::PackageDef>& working_;
    size_t index_;
    std::function<void()> changed_;
    QLabel* preview_ = nullptr;
    QComboBox* paper_ = nullptr;
    QComboBox* rotate_ = nullptr;
    QLineEdit* gap_ = nullptr;
    QLabel* fit_ = nullptr;
};

// The packages section keeps its working copy for as long as it is shown.
class PackagesPage : public QWidget {
public:
    // Takes the packages by value, so edits don't touch the view-model's list until they are
    // saved, and leaving the section drops them.
    explicit PackagesPage(std::vector<app::PackageDef> working) : working(std::move(working)) {}
    // The rows refer to this very vector, so it must be filled before they are built and must not
    // lose or reorder entries while they exist.
    std::vector<app::PackageDef> working;
};

}  // namespace

// These texts serve both as the labels in the list and as the keys that Show compares with its own
// literals. Changing one here without changing it there would make that row open the packages
// section. The first entry is also the fallback for an unknown title.
const QStringList& SettingsWindow::SectionTitles() {
    static const QStringList titles = {QStringLiteral("Paketler"), QStringLiteral("Mostrel hizmeti"),
                                       QStringLiteral("İç ağ iş numarası"), QStringLiteral("Güncellemeler")};
    return titles;
}

// The view-model is created as a child of the window and is deleted with it. The list and the
// scroll area must both exist before a row is selected, since selecting one builds a section into
// the scroll area at once.
SettingsWindow::SettingsWindow(SettingsSources sources, QWidget* owner, const QString& initialSection)
    : QDialog(owner), viewModel_(new SettingsViewModel(std::move(sources), this)) {
    setObjectName(QStringLiteral("SettingsWindow"));
    setWindowTitle(QStringLiteral("Velmaro — Ayarlar"));
    resize(1120, 720);
    setMinimumSize(900, 560);

    QHBoxLayout* row = RowOf(this, 0);
    auto* navigationBar = new QFrame;
    SetClasses(navigationBar, QStringLiteral("bar ruleR"));
    navigationBar->setFixedWidth(220);
    auto* navigationLayout = new QVBoxLayout(navigationBar);
    navigationLayout->setContentsMargins(8, 8, 8, 8);
    navigation_ = new QListWidget;
    navigation_->setObjectName(QStringLiteral("Sections"));
    navigation_->addItems(SectionTitles());
    navigationLayout->addWidget(navigation_);
    row->addWidget(navigationBar);

    auto* right = new QVBoxLayout;
    right->setSpacing(0);
    host_ = new QScrollArea;
    host_->setWidgetResizable(true);
    host_->setFrameShape(QFrame::NoFrame);
    right->addWidget(host_, 1);
    auto* bottom = new QFrame;
    SetClasses(bottom, QStringLiteral("bar ruleT"));
    bottom->setFixedHeight(28);
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(12, 0, 12, 0);
    bottomLayout->addWidget(
        Ui::T(QStringLiteral("Ayarlar anında kaydedilir · Veri Türkiye'de · KVKK veri sorumlusu stüdyo"),
              QStringLiteral("cap")));
    right->addWidget(bottom);
    row->addLayout(right, 1);

    // Connected before setCurrentRow below, which relies on it: the change from no row to the
    // initial row is what builds the first section. The index is -1 when no row is current, and
    // then the shown section stays.
    connect(navigation_, &QListWidget::currentRowChanged, this, [this](int index) {
        if (index >= 0) Show(SectionTitles()[index]);
    });
    // indexOf gives -1 for an unknown or missing title, which becomes row 0.
    const int initial = SectionTitles().indexOf(initialSection);
    navigation_->setCurrentRow(initial < 0 ? 0 : initial);
}

// A title that matches none of the three literals falls through to the packages section, and
// shown_ then records the first title rather than the text passed in. Calling this directly
// doesn't move the selection in the list. The new section is complete before setWidget deletes the
// old one, so Show must not run inside a signal from a control of the old section that is still
// needed afterwards.
void SettingsWindow::Show(const QString& title) {
    QWidget* section = title == u"Mostrel hizmeti"     ? MoverSection()
                       : title == u"İç ağ iş numarası" ? LanSection()
                       : title == u"Güncellemeler"     ? UpdatesSection()
                                                       : PackagesSection();
    auto* padded = new QWidget;
    auto* layout = new QVBoxLayout(padded);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(section);
    // Takes up the spare height, so a short section stays at the top instead of being spread over
    // the window.
    layout->addStretch(1);
    host_->setWidget(padded);  // the previous section and its state go with it
    shown_ = SectionTitles().contains(title) ? title : SectionTitles()[0];
}

// Escape goes through close(), so the window receives a close event; QDialog's own handling would
// call reject() directly. Other keys keep the dialog's usual behaviour.
void SettingsWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The page takes its own copy of the packages, each row edits one entry of it, and Save hands over
// the whole vector at once. Save and Reset both act on the view-model; only Reset rebuilds the
// page.
QWidget* SettingsWindow::PackagesSection() {
    auto* page = new PackagesPage(viewModel_->Packages());
    page->setObjectName(QStringLiteral("PackagesSection"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(Ui::T(QStringLiteral("Paketler"), QStringLiteral("title")));
    column->addWidget(Wrapped(QStringLiteral(
        "Her paketin kâğıdı, döndürmesi ve fotoğraflar arası boşluğu. Varsayılan paketlerden şunların değerleri henüz "
        "stüdyoca onaylanmadı: 12'li Okul 13×18 kâğıtta; 6'lı Vesikalık ve 8'li Schengen sığmak için 90° döndürülür; "
        "4'lü Biyometrik 10×15 kâğıtta.")));
    QPushButton* save = Ui::B(QStringLiteral("Kaydet"), {}, QStringLiteral("primary"));
    save->setObjectName(QStringLiteral("Save"));
    save->setEnabled(false);
    QLabel* status = Wrapped({});
    status->setObjectName(QStringLiteral("Status"));
    // Each row gets its own copy of this callback. It holds plain pointers to the button and the
    // label, which live on the same page as the rows. Any edit enables Save, even one that brings
    // back the old value, because nothing is compared.
    auto changed = [save, status] {
        save->setEnabled(true);
        status->setText(QStringLiteral("Kaydedilmemiş değişiklik var."));
    };
    auto* rows = new QWidget;
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(10);
    // Without a catalogue there are no rows, as a row needs one to work out its fit. Save then
    // stays disabled, since nothing calls changed.
    if (viewModel_->Catalog()) {
        for (size_t i = 0; i < page->working.size(); ++i)
            rowsLayout->addWidget(new PackageRow(*viewModel_, page->working, i, changed));
    }
    column->addWidget(rows);
    // The captured widgets belong to the same page as the button that sends the signal, so they
    // exist whenever it can be clicked. After a failed save the button stays enabled and the edits
    // stay in the vector, so the user can try again.
    connect(save, &QPushButton::clicked, this, [this, page, save, status] {
        const SettingsViewModel::PackagesSave result = viewModel_->SavePackages(page->working);
        status->setText(result.Status);
        if (result.Saved) save->setEnabled(false);
    });
    QPushButton* reset = Ui::B(QStringLiteral("Varsayılana dön"), {}, QStringLiteral("quiet"));
    reset->setObjectName(QStringLiteral("Reset"));
    // Unsaved edits go too: the rebuilt page starts with a fresh copy of what Packages() returns
    // after the reset.
    connect(reset, &QPushButton::clicked, this, [this] {
        viewModel_->ResetPackages();
        // Rebuilt after this click has finished with the old section's button.
        QMetaObject::invokeMethod(
            this, [this] { Show(QStringLiteral("Paketler")); }, Qt::QueuedConnection);
    });
    column->addWidget(Ui::Row(8, {save, reset}));
    column->addWidget(status);
    return page;
}

// Builds the panel first, then connects the view-model's answers, and only then sends the first
// status request. Each button sends a request through refreshWith; the labels change again when
// MoverChanged or MoverFailed arrives.
QWidget* SettingsWindow::MoverSection() {
    const std::filesystem::path program = viewModel_->MoverProgram();
    const bool present = viewModel_->MoverPresent();
    auto* chipHost = new QWidget;
    chipHost->setObjectName(QStringLiteral("MoverChip"));
    auto* chipRow = new QHBoxLayout(chipHost);
    chipRow->setContentsMargins(0, 0, 0, 0);
    // Stands in until the first answer. The handler below replaces the item at position 0 without
    // testing for one, so this row must hold a chip from the start and exactly one at a time.
    chipRow->addWidget(Ui::Gate(QStringLiteral("KURULU DEĞİL"), QStringLiteral("grey")));
    QLabel* stateLine = Ui::T(QStringLiteral("Durum okunuyor…"), {}, std::nullopt, std::nullopt, true);
    stateLine->setObjectName(QStringLiteral("MoverState"));
    QLabel* liveLine = Wrapped({});
    liveLine->setObjectName(QStringLiteral("MoverLive"));

    QPushButton* install = Ui::B(QStringLiteral("Hizmet olarak kur"), {}, QStringLiteral("primary"));
    install->setObjectName(QStringLiteral("Install"));
    // Installing needs the program file; the other two buttons stay usable when it wasn't found.
    install->setEnabled(present);
    QPushButton* uninstall = Ui::B(QStringLiteral("Kaldır"), {});
    uninstall->setObjectName(QStringLiteral("Uninstall"));
    QPushButton* refresh = Ui::B(QStringLiteral("Durumu yenile"), {}, QStringLiteral("quiet"));
    refresh->setObjectName(QStringLiteral("RefreshMover"));

    QString programLine = QStringLiteral("İkili: ") + Q(program.string());
    if (!present) programLine += QStringLiteral(" (bulunamadı — geliştirme derlemesinde Mostrel ayrı yayımlanır)");
    QLabel* programText = Wrapped(programLine);
    programText->setObjectName(QStringLiteral("Program"));
    QLabel* methodText = Wrapped(QStringLiteral("Yöntem: ") + viewModel_->MoverMethod());
    methodText->setObjectName(QStringLiteral("Method"));

    // The state line takes the rest of the row, so its text wraps only where the panel ends.
    auto* stateRow = new QWidget;
    QHBoxLayout* stateRowLayout = RowOf(stateRow, 10);
    stateRowLayout->addWidget(chipHost, 0, Qt::AlignVCenter);
    stateRowLayout->addWidget(stateLine, 1, Qt::AlignVCenter);
    auto* panelContent =
        Ui::Col(10, {stateRow, liveLine, Ui::Row(8, {install, uninstall, refresh}), methodText, programText});
    QWidget* section = Ui::Col(
        14,
        {Ui::T(QStringLiteral("Mostrel hizmeti"), QStringLiteral("title")),
         Wrapped(QStringLiteral("velmaro-mostrel yerel tampondaki bitmiş işleri arşiv köküne (NAS/HDD) kopyalar, geri "
                                "okuyup SHA-256 ile doğrular. Hizmet olarak kurulursa Velmaro kapalıyken de, oturum "
                                "açılınca kendiliğinden çalışır.")),
         Ui::Panel(panelContent)});
    section->setObjectName(QStringLiteral("MoverSection"));

    // Only the last request's answer comes back, and only while this section is shown.
    auto refreshWith = [this, stateLine](SettingsViewModel::MoverAction action) {
        // The waiting text is set before the request, so an answer that came during the call would
        // replace it and not be overwritten by it.
        stateLine->setText(action != SettingsViewModel::MoverAction::Status ? QStringLiteral("Uygulanıyor…")
                                                                            : QStringLiteral("Durum okunuyor…"));
        viewModel_->Mover(action);
    };
    // The section is the connection's context object: when it is deleted, Qt ends the connection.
    // With the window as context, an answer after a change of section would write to deleted
    // labels.
    connect(viewModel_, &SettingsViewModel::MoverChanged, section,
            [this, chipRow, stateLine, liveLine](const archive::ServiceStatus& status) {
                // takeAt only removes the item from the layout; the chip would stay visible as a
                // child of chipHost. Both are therefore deleted by hand, the widget first because
                // it is reached through the item.
                QLayoutItem* old = chipRow->takeAt(0);
                delete old->widget();
                delete old;
                chipRow->addWidget(MoverChip(status));
                // The separator appears only when there is a Kind before it; otherwise the detail
                // stands alone.
                stateLine->setText(Q(status.Kind.empty() ? status.Detail : status.Kind + " · " + status.Detail));
                liveLine->setText(viewModel_->LiveLine());
            });
    // A failure replaces the state line only. The chip and the live line keep what the last
    // successful answer showed.
    connect(viewModel_, &SettingsViewModel::MoverFailed, section,
            [stateLine](const QString& message) { stateLine->setText(message); });
    connect(install, &QPushButton::clicked, section,
            [refreshWith] { refreshWith(SettingsViewModel::MoverAction::Install); });
    connect(uninstall, &QPushButton::clicked, section,
            [refreshWith] { refreshWith(SettingsViewModel::MoverAction::Uninstall); });
    connect(refresh, &QPushButton::clicked, section,
            [refreshWith] { refreshWith(SettingsViewModel::MoverAction::Status); });
    // Sent after the connections are made, so that even an answer given at once is received.
    refreshWith(SettingsViewModel::MoverAction::Status);
    return section;
}

// The upper part is made of controls, the lower part of lines describing the service. Those lines
// are read once while the section is built; a computer that appears later shows up when the
// section is opened again.
QWidget* SettingsWindow::LanSection() {
    auto* share = new QCheckBox(QStringLiteral("İç ağda numara paylaş (birden çok bilgisayar)"));
    share->setObjectName(QStringLiteral("LanJobNumbers"));
    share->setChecked(viewModel_->LanJobNumbers());
    connect(share, &QCheckBox::toggled, this, [this](bool on) { viewModel_->SetLanJobNumbers(on); });

    // The studio key: every PC of the studio must hold the same one. It is a
    // secret, so it is hidden until asked for and never written to the log.
    auto* key = new QLineEdit;
    key->setObjectName(QStringLiteral("LanKey"));
    key->setEchoMode(QLineEdit::Password);
    key->setMinimumWidth(380);
    // With no saved key the field stays empty.
    if (const std::optional<QString> saved = viewModel_->LanKey()) key->setText(*saved);
    QLabel* keyStatus = Wrapped({});
    keyStatus->setObjectName(QStringLiteral("LanKeyStatus"));
    keyStatus->hide();  // shown with the first answer, so the empty line takes no room
    QPushButton* reveal = Ui::B(QStringLiteral("Göster"), {}, QStringLiteral("quiet"));
    reveal->setObjectName(QStringLiteral("RevealKey"));
    // The field's echo mode is itself the state, so no separate flag can disagree with it. The
    // button names what the next click does: it reads "Gizle" while the key is visible.
    connect(reveal, &QPushButton::clicked, this, [key, reveal] {
        const bool hidden = key->echoMode() == QLineEdit::Password;
        key->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
        reveal->setText(hidden ? QStringLiteral("Gizle") : QStringLiteral("Göster"));
    });
    QPushButton* saveKey = Ui::B(QStringLiteral("Anahtarı kaydet"), {});
    saveKey->setObjectName(QStringLiteral("SaveKey"));
    connect(saveKey, &QPushButton::clicked, this, [this, key, keyStatus] {
        // A refused key stays in the field so it can be corrected, and the early return keeps the
        // success text from replacing the error. Both outcomes set the colour again, because the
        // label may still have the one from the previous attempt.
        if (!viewModel_->SaveLanKey(key->text())) {
            keyStatus->setText(QStringLiteral("Anahtar kaydedilmedi: Base64 metni olmalı (başka bir bilgisayarın "
                                              "ayarlarından kopyalayın)."));
            Colour(keyStatus, QStringLiteral("VlRedBrush"));
            keyStatus->show();
            return;
        }
        keyStatus->setText(QStringLiteral("Anahtar kaydedildi; yeniden başlatınca geçerli olur."));
        Colour(keyStatus, QStringLiteral("VlInkMutedBrush"));
        keyStatus->show();
    });

    QWidget* switches = Ui::Col(
        8, {share, Ui::T(QStringLiteral("Değişiklik yeniden başlatınca geçerli olur."), QStringLiteral("cap"))});
    QWidget* keyPanel = Ui::Col(
        8, {Ui::T(QStringLiteral("Stüdyo anahtarı"), QStringLiteral("lbl")),
            Wrapped(QStringLiteral("Stüdyonun bütün bilgisayarlarında aynı olmalıdır; birinden kopyalayıp ötekilere "
                                   "girin.")),
            Ui::Row(8, {key, reveal, saveKey}), keyStatus});
    QWidget* section = Ui::Col(
        12,
        {Ui::T(QStringLiteral("İç ağ iş numarası"), QStringLiteral("title")),
         Wrapped(QStringLiteral(
             "Ana bilgisayar yok: yeni iş isteyen bilgisayar UDP ile sorar, herkes son numarasını söyler, en büyük + "
             "1 alınır; vazgeçilen numaralar aynı hafta içinde yeniden kullanılır. Paketler stüdyo anahtarıyla "
             "imzalı (HMAC); başka stüdyonun Velmaro'si karışamaz.")),
         Ui::Panel(switches), Ui::Panel(keyPanel)});
    section->setObjectName(QStringLiteral("LanSection"));
    // The column ends with its stretch: the service's lines go before it.
    auto* column = static_cast<QBoxLayout*>(section->layout());
    // With five items in the column the stretch is at index 4: the new line takes that index and
    // the stretch moves to 5. Lines thus appear in the order they are added, above the stretch.
    auto add = [column](QWidget* line) { column->insertWidget(column->count() - 1, line); };
    if (const std::optional<SettingsViewModel::LanLines> lan = viewModel_->Lan()) {
        QLabel* describe = Ui::T(lan->Describe, {}, std::nullopt, std::nullopt, true);
        describe->setObjectName(QStringLiteral("LanDescribe"));
        add(describe);
        for (const QString& peer : lan->Peers) {
            QLabel* peerLine = Ui::T(peer, QStringLiteral("cap num"));
            peerLine->setObjectName(QStringLiteral("LanPeer"));
            add(peerLine);
        }
        if (const std::optional<QString> notice = lan->Notice) {
            QLabel* noticeText = Wrapped(*notice);
            noticeText->setObjectName(QStringLiteral("LanNotice"));
            add(Ui::Row(8, {Ui::Gate(QStringLiteral("UYARI"), QStringLiteral("yellow")), noticeText}));
        }
    } else {
        QLabel* off = Wrapped(viewModel_->LanOffText());
        off->setObjectName(QStringLiteral("LanText"));
        add(off);
    }
    return section;
}

// The automatic switch is saved as it is toggled. The manual check runs from the button to the
// view-model and comes back through UpdatesChecked, which carries the line to show.
QWidget* SettingsWindow::UpdatesSection() {
    auto* automatic = new QCheckBox(QStringLiteral("Güncellemeleri kendiliğinden indir"));
    automatic->setObjectName(QStringLiteral("AutoDownloadUpdates"));
    automatic->setChecked(viewModel_->AutoDownloadUpdates());
    connect(automatic, &QCheckBox::toggled, this, [this](bool on) { viewModel_->SetAutoDownloadUpdates(on); });
    QWidget* switches = Ui::Col(
        8, {automatic, Wrapped(QStringLiteral("Kapalıysa yeni sürüm yalnız bildirilir; indirmek için şeritteki düğmeye "
                                              "basarsınız."))});
    QLabel* version = Ui::T(viewModel_->VersionLine(AboutWindow::VersionText()), QStringLiteral("cap num"));
    version->setObjectName(QStringLiteral("Version"));
    QLabel* checkLine = Wrapped(viewModel_->CheckLine());
    checkLine->setObjectName(QStringLiteral("CheckLine"));
    QPushButton* checkNow = Ui::B(QStringLiteral("Şimdi denetle"), {});
    checkNow->setObjectName(QStringLiteral("CheckNow"));
    // Whether a check is possible is read once, when the section is built.
    checkNow->setEnabled(viewModel_->CanCheckUpdates());
    QWidget* section = Ui::Col(
        12,
        {Ui::T(QStringLiteral("Güncellemeler"), QStringLiteral("title")),
         Wrapped(QStringLiteral("Velmaro açılıştan kısa süre sonra ve 12 saatte bir yeni sürüm olup olmadığına bakar. "
                                "Güncellemeler Velmaro'nin yayın anahtarıyla imzalıdır; doğrulanmayan hiçbir dosya "
                                "indirilmez. Kurulum yalnız siz \"Yeniden başlat ve güncelle\" deyince yapılır, süren "
                                "bir işi asla bölmez.")),
         Ui::Panel(switches), version, Ui::Row(8, {checkNow, checkLine})});
    section->setObjectName(QStringLiteral("UpdatesSection"));
    // The button is disabled before the check starts, so a second click can't start another one
    // meanwhile. Only the UpdatesChecked handler enables it again, so a check must end in that
    // signal, after a failure too, or the button stays off until the section is rebuilt.
    connect(checkNow, &QPushButton::clicked, section, [this, checkNow, checkLine] {
        checkNow->setEnabled(false);
        checkLine->setText(QStringLiteral("Denetleniyor…"));
        viewModel_->CheckUpdates();
    });
    // The section is the context here as well, so an answer that comes after the user has left
    // doesn't reach the deleted button and label.
    connect(viewModel_, &SettingsViewModel::UpdatesChecked, section, [checkNow, checkLine](const QString& line) {
        checkLine->setText(line);
        checkNow->setEnabled(true);
    });
    return section;
}

}  // namespace velmaro::ui
