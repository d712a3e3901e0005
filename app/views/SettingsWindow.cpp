#include "app/views/SettingsWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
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

#include "app/common/Fmt.h"
#include "app/controls/Classes.h"
#include "app/controls/Ui.h"
#include "app/services/AppServices.h"
#include "app/services/AppSettings.h"
#include "app/services/LanService.h"
#include "app/services/UpdateService.h"
#include "app/styles/Levels.h"
#include "app/viewmodels/QtText.h"
#include "app/viewmodels/UiDispatch.h"
#include "app/views/AboutWindow.h"
#include "app/views/ViewKit.h"
#include "archive/MoverService.h"
#include "archive/VelmaroPaths.h"
#include "base/Errors.h"
#include "core/print/Presets.h"
#include "updates/UpdatePlatform.h"

namespace velmaro::ui {
namespace {

using Dispatch = app::vm::Ui;

constexpr int PreviewDpi = 25;
const std::array<const char*, 3> RotateKeys = {"auto", "duz", "90"};

using app::vm::Q;

void Colour(QLabel* label, const QString& key) {
    label->setStyleSheet(QStringLiteral("color:%1;").arg(Lv::Res(key).name(QColor::HexArgb)));
}

// The sheet at a small raster: white paper, grey cells with a darker outline.
QImage PreviewOf(const print::SheetLayout& layout) {
    const double scale = PreviewDpi / 25.4;
    QImage image(std::max(1, static_cast<int>(std::lround(layout.Paper.WidthMm * scale))),
                 std::max(1, static_cast<int>(std::lround(layout.Paper.HeightMm * scale))), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x7A, 0x80, 0x93), 0.7 * scale));
    painter.setBrush(QColor(0xCF, 0xD3, 0xDD));
    for (const print::Cell& cell : layout.Cells)
        painter.drawRect(QRectF(cell.X * scale, cell.Y * scale, cell.W * scale, cell.H * scale));
    return image;
}

QString ItemsText(const app::PackageCatalog& catalog, const app::PackageDef& package) {
    QStringList parts;
    for (const app::PackageItemDef& item : package.Items) {
        const PhotoSpec* spec = catalog.Specs().TryGet(item.Spec);
        parts << QString::number(item.Count) + QStringLiteral(" × ") + Q(spec ? spec->NameTr() : item.Spec);
    }
    return parts.join(QStringLiteral(" + "));
}

// How the job mover would be started at logon, or why it cannot be.
std::string MoverMethod(const std::filesystem::path& program) {
    try {
        return archive::MoverService::Plan(program).Kind;
    } catch (const ArgumentError& refused) {
        return refused.what();
    }
}

QFrame* MoverChip(const archive::ServiceStatus& status) {
    if (status.Installed && status.Running) return Ui::Gate(QStringLiteral("ÇALIŞIYOR"), QStringLiteral("green"));
    if (status.Installed) return Ui::Gate(QStringLiteral("KURULU"), QStringLiteral("yellow"));
    return Ui::Gate(QStringLiteral("KURULU DEĞİL"), QStringLiteral("grey"));
}

QString LiveLine(const std::optional<archive::MoverStatus>& live) {
    if (!live) return QStringLiteral("Uygulamaya bağlı Mostrel yok.");
    return QStringLiteral("Canlı: ") + Q(archive::MoverStatus::Level(*live)) + QStringLiteral(" · kuyrukta ") +
           QString::number(live->QueuedJobs) + QStringLiteral(" iş · doğrulanan ") +
           QString::number(live->VerifiedJobs) + QStringLiteral(" · pid ") + QString::number(live->Pid) +
           QStringLiteral(" · politika ") + Q(live->Policy);
}

// One package's paper, turning and gap, with its fit line and preview. Edits
// replace the package in the working list at the row's index.
class PackageRow : public QFrame {
public:
    PackageRow(const app::PackageCatalog& catalog, std::vector<app::PackageDef>& working, size_t index,
               std::function<void()> changed)
        : catalog_(catalog), working_(working), index_(index), changed_(std::move(changed)) {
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
        gap_ = new QLineEdit(QString::number(package.GapMm, 'f', 1));
        gap_->setObjectName(QStringLiteral("Gap"));
        gap_->setFixedWidth(120);
        auto* validator = new QDoubleValidator(0, 10, 1, gap_);
        validator->setLocale(QLocale::c());
        validator->setNotation(QDoubleValidator::StandardNotation);
        gap_->setValidator(validator);
        fit_ = Wrapped({});
        fit_->setObjectName(QStringLiteral("Fit"));

        auto* column = new QVBoxLayout;
        column->setSpacing(6);
        column->addWidget(Ui::Row(8, {name, Ui::T(ItemsText(catalog_, package), QStringLiteral("cap"))}));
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

        Recalculate();
        connect(paper_, &QComboBox::currentIndexChanged, this, [this] { Edit(); });
        connect(rotate_, &QComboBox::currentIndexChanged, this, [this] { Edit(); });
        connect(gap_, &QLineEdit::textEdited, this, [this] { Edit(); });
    }

private:
    void Edit() {
        app::PackageDef package = working_[index_];
        const std::vector<print::Paper>& papers = print::Presets::Papers();
        package.Paper = papers[std::max(0, paper_->currentIndex())].Id;
        package.Rotate = RotateKeys[std::max(0, rotate_->currentIndex())];
        bool ok = false;
        const double gap = QLocale::c().toDouble(gap_->text().trimmed(), &ok);
        package.GapMm = ok ? std::clamp(gap, 0.0, 10.0) : 2.0;  // an empty field means the usual 2 mm
        working_[index_] = package;
        Recalculate();
        changed_();
    }

    void Recalculate() {
        if (const std::optional<print::SheetLayout> layout = Fits(catalog_, working_[index_])) {
            fit_->setText(FitLine(*layout));
            Colour(fit_, QStringLiteral("VlInkMutedBrush"));
            // At this resolution a sheet is about 130 × 180 pixels: drawn at once, so no
            // older preview can ever replace a newer one.
            preview_->setPixmap(QPixmap::fromImage(PreviewOf(*layout))
                                    .scaled(preview_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        } else {
            fit_->setText(QStringLiteral("Sığmıyor: bu kâğıda bu adet sığmıyor; kâğıdı büyütün ya da döndürmeyi "
                                         "Otomatik yapın."));
            Colour(fit_, QStringLiteral("VlRedBrush"));
            preview_->clear();
        }
    }

    const app::PackageCatalog& catalog_;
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
    explicit PackagesPage(std::vector<app::PackageDef> working) : working(std::move(working)) {}
    std::vector<app::PackageDef> working;
};

}  // namespace

std::optional<print::SheetLayout> Fits(const app::PackageCatalog& catalog, const app::PackageDef& package) {
    try {
        return catalog.Layout(package);
    } catch (const ArgumentError&) {
        return std::nullopt;
    } catch (const InvalidOperationError&) {
        return std::nullopt;
    }
}

QString FitLine(const print::SheetLayout& layout) {
    QString line = QString::number(layout.Cells.size()) + QStringLiteral(" hücre · boşluk ") +
                   Q(app::Fmt::Dec(layout.GapX, 1)) + QStringLiteral("/") + Q(app::Fmt::Dec(layout.GapY, 1)) +
                   QStringLiteral(" mm");
    if (std::any_of(layout.Cells.begin(), layout.Cells.end(), [](const print::Cell& cell) { return cell.Rotated; }))
        line += QStringLiteral(" · 90° döndürülmüş");
    if (!layout.Warnings.empty()) {
        QStringList warnings;
        for (const std::string& warning : layout.Warnings)
            warnings << Q(warning);
        line += QStringLiteral(" · ") + warnings.join(QLatin1Char(' '));
    }
    return line;
}

bool IsLanKey(const QString& text) {
    // Padded Base64 only, as the other PCs of the studio write and read it.
    const QByteArray trimmed = text.trimmed().toLatin1();
    if (trimmed.isEmpty() || trimmed.size() % 4 != 0) return false;
    if (!std::all_of(trimmed.begin(), trimmed.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=';
        }))
        return false;
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(trimmed, QByteArray::AbortOnBase64DecodingErrors);
    return decoded && !decoded.decoded.isEmpty();
}

SettingsSources SettingsSources::FromServices() {
    app::AppServices& services = app::AppServices::Current();
    SettingsSources sources;
    sources.Settings = &services.Settings;
    sources.Packages = &services.Packages;
    sources.Specs = services.Specs;
    sources.MoverProgram = std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) /
                           std::string(app::AppServices::MoverProgram);
    sources.LiveMover = [&services] { return services.MoverStatus(); };
    sources.Lan = services.Lan();
    sources.LanText = services.LanText();
    sources.Updates = &app::UpdateService::Current();
    return sources;
}

const QStringList& SettingsWindow::SectionTitles() {
    static const QStringList titles = {QStringLiteral("Paketler"), QStringLiteral("Mostrel hizmeti"),
                                       QStringLiteral("İç ağ iş numarası"), QStringLiteral("Güncellemeler")};
    return titles;
}

SettingsWindow::SettingsWindow(QWidget* owner, const QString& initialSection)
    : SettingsWindow(SettingsSources::FromServices(), owner, initialSection) {}

SettingsWindow::SettingsWindow(SettingsSources sources, QWidget* owner, const QString& initialSection)
    : QDialog(owner), sources_(std::move(sources)) {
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

    connect(navigation_, &QListWidget::currentRowChanged, this, [this](int index) {
        if (index >= 0) Show(SectionTitles()[index]);
    });
    const int initial = SectionTitles().indexOf(initialSection);
    navigation_->setCurrentRow(initial < 0 ? 0 : initial);
}

void SettingsWindow::Show(const QString& title) {
    QWidget* section = title == u"Mostrel hizmeti"     ? MoverSection()
                       : title == u"İç ağ iş numarası" ? LanSection()
                       : title == u"Güncellemeler"     ? UpdatesSection()
                                                       : PackagesSection();
    auto* padded = new QWidget;
    auto* layout = new QVBoxLayout(padded);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(section);
    layout->addStretch(1);
    host_->setWidget(padded);  // the previous section and its state go with it
    shown_ = SectionTitles().contains(title) ? title : SectionTitles()[0];
}

void SettingsWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

void SettingsWindow::SaveSettings() {
    if (!sources_.Settings) return;
    if (sources_.DataFolder)
        sources_.Settings->Save(*sources_.DataFolder);
    else
        sources_.Settings->Save();
}

QWidget* SettingsWindow::PackagesSection() {
    auto* page = new PackagesPage(sources_.Packages ? sources_.Packages->Packages() : std::vector<app::PackageDef>{});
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
    auto changed = [save, status] {
        save->setEnabled(true);
        status->setText(QStringLiteral("Kaydedilmemiş değişiklik var."));
    };
    auto* rows = new QWidget;
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(10);
    if (sources_.Packages) {
        for (size_t i = 0; i < page->working.size(); ++i)
            rowsLayout->addWidget(new PackageRow(*sources_.Packages, page->working, i, changed));
    }
    column->addWidget(rows);
    connect(save, &QPushButton::clicked, this, [this, page, save, status] {
        QStringList misfits;
        for (const app::PackageDef& package : page->working) {
            if (!Fits(*sources_.Packages, package)) misfits << Q(package.Name);
        }
        if (!misfits.isEmpty()) {
            status->setText(QStringLiteral("Sığmayan paket kaydedilmez: ") + misfits.join(QStringLiteral(", ")));
            return;
        }
        try {
            const std::filesystem::path folder = sources_.DataFolder.value_or(archive::VelmaroPaths::Dir());
            app::PackageCatalog::Save(page->working, folder);
            *sources_.Packages = app::PackageCatalog::Load(sources_.Specs, folder);
            packagesChanged_ = true;
            save->setEnabled(false);
            status->setText(QStringLiteral("Kaydedildi: ") + Q((folder / app::PackageCatalog::FileName).string()));
        } catch (const std::exception& error) {
            status->setText(QStringLiteral("Kaydedilemedi: ") + QString::fromUtf8(error.what()));
        }
    });
    QPushButton* reset = Ui::B(QStringLiteral("Varsayılana dön"), {}, QStringLiteral("quiet"));
    reset->setObjectName(QStringLiteral("Reset"));
    connect(reset, &QPushButton::clicked, this, [this] {
        const std::filesystem::path folder = sources_.DataFolder.value_or(archive::VelmaroPaths::Dir());
        std::error_code ignored;
        std::filesystem::remove(folder / app::PackageCatalog::FileName, ignored);
        if (sources_.Packages) *sources_.Packages = app::PackageCatalog::Load(sources_.Specs, folder);
        packagesChanged_ = true;
        // Rebuilt after this click has finished with the old section's button.
        QMetaObject::invokeMethod(
            this, [this] { Show(QStringLiteral("Paketler")); }, Qt::QueuedConnection);
    });
    column->addWidget(Ui::Row(8, {save, reset}));
    column->addWidget(status);
    return page;
}

QWidget* SettingsWindow::MoverSection() {
    const std::filesystem::path program = sources_.MoverProgram;
    const bool present = std::filesystem::exists(program);
    auto* chipHost = new QWidget;
    chipHost->setObjectName(QStringLiteral("MoverChip"));
    auto* chipRow = new QHBoxLayout(chipHost);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->addWidget(Ui::Gate(QStringLiteral("KURULU DEĞİL"), QStringLiteral("grey")));
    QLabel* stateLine = Ui::T(QStringLiteral("Durum okunuyor…"), {}, std::nullopt, std::nullopt, true);
    stateLine->setObjectName(QStringLiteral("MoverState"));
    QLabel* liveLine = Wrapped({});
    liveLine->setObjectName(QStringLiteral("MoverLive"));

    QPushButton* install = Ui::B(QStringLiteral("Hizmet olarak kur"), {}, QStringLiteral("primary"));
    install->setObjectName(QStringLiteral("Install"));
    install->setEnabled(present);
    QPushButton* uninstall = Ui::B(QStringLiteral("Kaldır"), {});
    uninstall->setObjectName(QStringLiteral("Uninstall"));
    QPushButton* refresh = Ui::B(QStringLiteral("Durumu yenile"), {}, QStringLiteral("quiet"));
    refresh->setObjectName(QStringLiteral("RefreshMover"));

    QString programLine = QStringLiteral("İkili: ") + Q(program.string());
    if (!present) programLine += QStringLiteral(" (bulunamadı — geliştirme derlemesinde Mostrel ayrı yayımlanır)");
    QLabel* programText = Wrapped(programLine);
    programText->setObjectName(QStringLiteral("Program"));
    QLabel* methodText = Wrapped(QStringLiteral("Yöntem: ") + Q(MoverMethod(program)));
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

    // The service tools take up to seconds each, so they run on a worker; when
    // buttons are pressed in quick succession only the last answer is shown.
    auto requests = std::make_shared<app::vm::Generation>();
    auto refreshWith = [this, section, chipRow, stateLine, liveLine,
                        requests](std::function<archive::ServiceStatus()> action) {
        const bool acting = static_cast<bool>(action);
        stateLine->setText(acting ? QStringLiteral("Uygulanıyor…") : QStringLiteral("Durum okunuyor…"));
        if (!acting) action = [] { return archive::MoverService::Status(); };
        const uint64_t request = requests->Next();
        const auto live = sources_.LiveMover;
        Dispatch::OffUi<archive::ServiceStatus>(
            section, std::move(action), [requests, request] { return requests->IsCurrent(request); },
            [chipRow, stateLine, liveLine, live](archive::ServiceStatus status) {
                QLayoutItem* old = chipRow->takeAt(0);
                delete old->widget();
                delete old;
                chipRow->addWidget(MoverChip(status));
                stateLine->setText(Q(status.Kind.empty() ? status.Detail : status.Kind + " · " + status.Detail));
                liveLine->setText(LiveLine(live ? live() : std::nullopt));
            },
            [stateLine](std::string message) { stateLine->setText(Q(message)); });
    };
    connect(install, &QPushButton::clicked, section,
            [refreshWith, program] { refreshWith([program] { return archive::MoverService::Install(program); }); });
    connect(uninstall, &QPushButton::clicked, section,
            [refreshWith] { refreshWith([] { return archive::MoverService::Uninstall(); }); });
    connect(refresh, &QPushButton::clicked, section, [refreshWith] { refreshWith({}); });
    refreshWith({});
    return section;
}

QWidget* SettingsWindow::LanSection() {
    auto* share = new QCheckBox(QStringLiteral("İç ağda numara paylaş (birden çok bilgisayar)"));
    share->setObjectName(QStringLiteral("LanJobNumbers"));
    share->setChecked(sources_.Settings && sources_.Settings->LanJobNumbers);
    connect(share, &QCheckBox::toggled, this, [this](bool on) {
        if (!sources_.Settings) return;
        sources_.Settings->LanJobNumbers = on;
        SaveSettings();
    });

    // The studio key: every PC of the studio must hold the same one. It is a
    // secret, so it is hidden until asked for and never written to the log.
    auto* key = new QLineEdit;
    key->setObjectName(QStringLiteral("LanKey"));
    key->setEchoMode(QLineEdit::Password);
    key->setMinimumWidth(380);
    if (sources_.Settings && sources_.Settings->LanKey) key->setText(Q(*sources_.Settings->LanKey));
    QLabel* keyStatus = Wrapped({});
    keyStatus->setObjectName(QStringLiteral("LanKeyStatus"));
    keyStatus->hide();  // shown with the first answer, so the empty line takes no room
    QPushButton* reveal = Ui::B(QStringLiteral("Göster"), {}, QStringLiteral("quiet"));
    reveal->setObjectName(QStringLiteral("RevealKey"));
    connect(reveal, &QPushButton::clicked, this, [key, reveal] {
        const bool hidden = key->echoMode() == QLineEdit::Password;
        key->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
        reveal->setText(hidden ? QStringLiteral("Gizle") : QStringLiteral("Göster"));
    });
    QPushButton* saveKey = Ui::B(QStringLiteral("Anahtarı kaydet"), {});
    saveKey->setObjectName(QStringLiteral("SaveKey"));
    connect(saveKey, &QPushButton::clicked, this, [this, key, keyStatus] {
        if (!sources_.Settings) return;
        if (!IsLanKey(key->text())) {
            keyStatus->setText(QStringLiteral("Anahtar kaydedilmedi: Base64 metni olmalı (başka bir bilgisayarın "
                                              "ayarlarından kopyalayın)."));
            Colour(keyStatus, QStringLiteral("VlRedBrush"));
            keyStatus->show();
            return;
        }
        sources_.Settings->LanKey = key->text().trimmed().toStdString();
        SaveSettings();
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
    auto add = [column](QWidget* line) { column->insertWidget(column->count() - 1, line); };
    if (const std::shared_ptr<const app::LanService> lan = sources_.Lan) {
        QLabel* describe = Ui::T(Q(lan->Describe()), {}, std::nullopt, std::nullopt, true);
        describe->setObjectName(QStringLiteral("LanDescribe"));
        add(describe);
        for (const std::string& peer : lan->PeerLines()) {
            QLabel* peerLine = Ui::T(Q(peer), QStringLiteral("cap num"));
            peerLine->setObjectName(QStringLiteral("LanPeer"));
            add(peerLine);
        }
        if (const std::optional<std::string> notice = lan->LastNotice()) {
            QLabel* noticeText = Wrapped(Q(*notice));
            noticeText->setObjectName(QStringLiteral("LanNotice"));
            add(Ui::Row(8, {Ui::Gate(QStringLiteral("UYARI"), QStringLiteral("yellow")), noticeText}));
        }
    } else {
        QLabel* off = Wrapped(sources_.LanText ? Q(*sources_.LanText)
                                               : QStringLiteral("İç ağ kapalı — numaralar yalnız bu bilgisayarda "
                                                                "verilir (tek bilgisayarlı stüdyo)."));
        off->setObjectName(QStringLiteral("LanText"));
        add(off);
    }
    return section;
}

QWidget* SettingsWindow::UpdatesSection() {
    auto* automatic = new QCheckBox(QStringLiteral("Güncellemeleri kendiliğinden indir"));
    automatic->setObjectName(QStringLiteral("AutoDownloadUpdates"));
    automatic->setChecked(sources_.Settings && sources_.Settings->AutoDownloadUpdates);
    connect(automatic, &QCheckBox::toggled, this, [this](bool on) {
        if (!sources_.Settings) return;
        sources_.Settings->AutoDownloadUpdates = on;
        SaveSettings();
    });
    QWidget* switches = Ui::Col(
        8, {automatic, Wrapped(QStringLiteral("Kapalıysa yeni sürüm yalnız bildirilir; indirmek için şeritteki düğmeye "
                                              "basarsınız."))});
    app::UpdateService* updates = sources_.Updates;
    QString versionText = QStringLiteral("Bu sürüm: ") +
                          (updates ? Q(updates->CurrentVersion()) : AboutWindow::VersionText()) +
                          QStringLiteral(" · ") + Q(updates::UpdatePlatform::CurrentRid());
    if (const std::optional<DateTimeOffset> checked = updates ? updates->LastCheck() : std::nullopt)
        versionText += QStringLiteral(" · son denetim ") + Q(app::Fmt::Date(*checked)) + QLatin1Char(' ') +
                       Q(app::Fmt::Time(*checked));
    QLabel* version = Ui::T(versionText, QStringLiteral("cap num"));
    version->setObjectName(QStringLiteral("Version"));
    QLabel* checkLine = Wrapped(updates ? Q(updates->StatusText().value_or(std::string())) : QString());
    checkLine->setObjectName(QStringLiteral("CheckLine"));
    QPushButton* checkNow = Ui::B(QStringLiteral("Şimdi denetle"), {});
    checkNow->setObjectName(QStringLiteral("CheckNow"));
    checkNow->setEnabled(updates != nullptr);
    QWidget* section = Ui::Col(
        12,
        {Ui::T(QStringLiteral("Güncellemeler"), QStringLiteral("title")),
         Wrapped(QStringLiteral("Velmaro açılıştan kısa süre sonra ve 12 saatte bir yeni sürüm olup olmadığına bakar. "
                                "Güncellemeler Velmaro'nin yayın anahtarıyla imzalıdır; doğrulanmayan hiçbir dosya "
                                "indirilmez. Kurulum yalnız siz \"Yeniden başlat ve güncelle\" deyince yapılır, süren "
                                "bir işi asla bölmez.")),
         Ui::Panel(switches), version, Ui::Row(8, {checkNow, checkLine})});
    section->setObjectName(QStringLiteral("UpdatesSection"));
    connect(checkNow, &QPushButton::clicked, section, [section, updates, checkNow, checkLine] {
        checkNow->setEnabled(false);
        checkLine->setText(QStringLiteral("Denetleniyor…"));
        auto done = [checkNow, checkLine](std::string message) {
            checkLine->setText(Q(message));
            checkNow->setEnabled(true);
        };
        Dispatch::OffUi<std::string>(
            section, [updates] { return updates->CheckAsync(true); }, [] { return true; }, done, done);
    });
    return section;
}

}  // namespace velmaro::ui
