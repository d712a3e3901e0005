/*
 * Fills a set of input widgets from the settings record and hands their contents to the view-model
 * for a connection test or for saving. The widgets alone hold the edits until Save, so cancelling
 * needs no undo. A test runs in two steps: Test passes the path on and shows a waiting row, and
 * the view-model's Tested signal later makes ShowChecks replace that row with one row per check.
 * Error text arrives through a binding and takes the space beside the buttons.
 */
#include "app/views/ArchiveDialog.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/controls/Binding.h"
#include "app/controls/Classes.h"
#include "app/controls/Ui.h"
#include "app/styles/Levels.h"
#include "app/viewmodels/QtText.h"
#include "app/viewmodels/UiDispatch.h"
#include "app/views/ViewKit.h"

namespace velmaro::ui {
namespace {

using Dispatch = app::vm::Ui;
using archive::BufferPolicy;

using app::vm::Q;

// The button has no text of its own: title and description are labels laid out inside it, and the
// left margin of 26 leaves room for the radio mark.
QRadioButton* MakePolicyButton(const QString& title, BufferPolicy policy) {
    auto* button = new QRadioButton;
    QVBoxLayout* column = Column(button, 2, {26, 0, 0, 0});
    column->addWidget(Ui::T(title, {}, std::nullopt, 600));
    column->addWidget(
        Ui::T(app::vm::ArchiveRootViewModel::PolicyDescription(policy), QStringLiteral("cap"), 12, std::nullopt, true));
    column->addStretch(1);  // the texts stay together at the top when the row is taller
    // A radio button's size hint counts its own text, which is empty here, and not a layout inside
    // it. Without this minimum the labels would be squeezed or cut off.
    button->setMinimumHeight(column->sizeHint().height());
    SetClasses(button, QStringLiteral("block"));  // its mark beside the title line, not the middle
    return button;
}

// "ok" ✓ green, "warn" ! yellow, "fail" ✕ red, anything else i muted.
std::pair<QString, QString> Mark(const std::string& level) {
    if (level == "ok") return {QStringLiteral("✓"), QStringLiteral("VlGreenBrush")};
    if (level == "warn") return {QStringLiteral("!"), QStringLiteral("VlYellowBrush")};
    if (level == "fail") return {QStringLiteral("✕"), QStringLiteral("VlRedBrush")};
    return {QStringLiteral("i"), QStringLiteral("VlInkMutedBrush")};
}

QWidget* CheckRow(const archive::RootCheck& check) {
    const auto [mark, brush] = Mark(check.Level);
    QLabel* markText = Ui::T(mark);
    markText->setObjectName(QStringLiteral("Mark"));
    markText->setFixedWidth(14);
    // The #AARRGGBB form keeps the colour's alpha, which the plain colour name would drop.
    markText->setStyleSheet(QStringLiteral("font-weight:700; color:%1;").arg(Lv::Res(brush).name(QColor::HexArgb)));
    QLabel* name = Ui::T(Q(check.Name), {}, std::nullopt, 500);
    name->setFixedWidth(180);
    QLabel* detail = Ui::T(Q(check.Detail), {}, 12, std::nullopt, true);
    detail->setMaximumWidth(380);
    auto* row = new QWidget;
    QHBoxLayout* line = RowOf(row, 8);
    line->addWidget(markText, 0, Qt::AlignTop);
    line->addWidget(name, 0, Qt::AlignTop);
    line->addWidget(detail, 1);
    return row;
}

}  // namespace

ArchiveDialog::ArchiveDialog(app::AppSettings& settings, std::optional<std::filesystem::path> dataFolder,
                             QWidget* owner)
    : QDialog(owner), viewModel_(new app::vm::ArchiveRootViewModel(settings, std::move(dataFolder), this)) {
    setObjectName(QStringLiteral("ArchiveDialog"));
    setWindowTitle(QStringLiteral("Arşiv kökü ve yerel tampon"));
    setModal(true);
    setFixedSize(640, 620);

    root_ = new QLineEdit(Q(settings.ArchiveRoot));
    root_->setObjectName(QStringLiteral("Root"));
    root_->setPlaceholderText(QStringLiteral("ör. E:\\  ya da  \\\\nas\\velmaro  ya da  /Volumes/Arsiv"));
    testRows_ = new QWidget;
    testLayout_ = Column(testRows_, 4);
    // PolicyButton and the loop below index this array by the number of the BufferPolicy value, so
    // the order here has to match the enum's. A new policy needs a place here and in Save.
    policies_ = {MakePolicyButton(QStringLiteral("Kopyalanınca sil"), BufferPolicy::DeleteAfterVerify),
                 MakePolicyButton(QStringLiteral("FIFO tampon — dolunca en eskiyi sil"), BufferPolicy::Fifo),
                 MakePolicyButton(QStringLiteral("İkiz (tam kopya)"), BufferPolicy::Keep)};
    for (size_t i = 0; i < policies_.size(); ++i) {
        // Exclusion works among buttons with the same parent, so all three must end up directly in
        // policyHost further down.
        policies_[i]->setAutoExclusive(true);
        policies_[i]->setChecked(static_cast<size_t>(settings.BufferPolicy) == i);
    }
    quota_ = new QSpinBox;
    quota_->setObjectName(QStringLiteral("Quota"));
    quota_->setRange(20, 20000);
    quota_->setSingleStep(50);
    quota_->setFixedWidth(140);
    // The box holds whole gigabytes within its range: a stored 119.5 shows as 120, and a stored 5
    // is raised to 20. Save passes on the shown number, even when the operator never touched it.
    quota_->setValue(static_cast<int>(std::lround(settings.FifoQuotaGb)));

    auto* content = new QWidget;
    QVBoxLayout* column = Column(content, 12);
    column->addWidget(Ui::T(QStringLiteral("Arşiv kökü"), QStringLiteral("h")));
    column->addWidget(
        Ui::T(QStringLiteral("Yerel disk, harici HDD ya da NAS paylaşımı (SMB3 önerilir). Velmaro kökün altına "
                             "Velmaro/ klasörü ve .velmaro-arsiv kimliği yazar; sürücü harfi değişse de "
                             "arşivi kimliğinden bulur. Dizin (SQLite) her zaman bu bilgisayarda kalır."),
              QStringLiteral("cap"), std::nullopt, std::nullopt, true));
    auto* rootRow = new QWidget;
    QHBoxLayout* rootLine = RowOf(rootRow, 8);
    rootLine->addWidget(root_, 1);
    rootLine->addWidget(Ui::B(QStringLiteral("Gözat…"), [this] { Browse(); }));
    rootLine->addWidget(Ui::B(QStringLiteral("Bağlantıyı dene"), [this] { Dispatch::Guard([this] { Test(); }); }));
    column->addWidget(rootRow);
    column->addWidget(testRows_);
    QLabel* buffer = Ui::T(QStringLiteral("Yerel tampon"), QStringLiteral("h"));
    buffer->setContentsMargins(0, 8, 0, 0);
    column->addWidget(buffer);
    column->addWidget(
        Ui::T(QStringLiteral("Her iş önce bu bilgisayara yazılır (ağ/NAS beklenmez); ayrı çalışan velmaro-mostrel "
                             "arşive kopyalar ve geri okuyup doğrular. Doğrulanmamış iş hiçbir seçenekte "
                             "silinmez."),
              QStringLiteral("cap"), std::nullopt, std::nullopt, true));
    column->addWidget(Ui::T(QStringLiteral("Yerel tampon: ") + Q(settings.BufferDir), {}, 12, std::nullopt, true));
    auto* quotaRow = new QWidget;
    QHBoxLayout* quotaLine = RowOf(quotaRow, 8, {28, 0, 0, 0});
    quotaLine->addWidget(Ui::T(QStringLiteral("Tampon kotası (GB)")), 0, Qt::AlignVCenter);
    quotaLine->addWidget(quota_);
    quotaLine->addStretch(1);
    auto* policyHost = new QWidget;
    QVBoxLayout* policyColumn = Column(policyHost, 8);
    // The quota row stands right below the FIFO choice it belongs to, indented to about where that
    // button's texts begin.
    for (QWidget* w : std::initializer_list<QWidget*>{policies_[0], policies_[1], quotaRow, policies_[2]})
        policyColumn->addWidget(w);
    column->addWidget(policyHost);
    column->addStretch(1);
    // The window's size is fixed, so test rows that need more height scroll here, while the error
    // and the buttons stay in view outside the scroll area.
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);

    error_ = Ui::T({}, QStringLiteral("errtext"), std::nullopt, std::nullopt, true);
    error_->setObjectName(QStringLiteral("Error"));
    error_->hide();
    Bind(viewModel_, "ErrorText", error_, [this](const QVariant& text) {
        error_->setText(text.toString());
        error_->setVisible(!text.toString().isEmpty());
    });
    connect(viewModel_, &app::vm::ArchiveRootViewModel::Tested, this, [this] { ShowChecks(); });
    auto* buttons = new QWidget;
    QHBoxLayout* buttonRow = RowOf(buttons, 8);
    buttonRow->addWidget(error_, 1);
    buttonRow->addStretch(1);  // keeps the buttons at the right while there is no error
    buttonRow->addWidget(Ui::B(QStringLiteral("Vazgeç"), [this] { reject(); }));
    QPushButton* save = Ui::B(
        QStringLiteral("Kaydet"), [this] { Dispatch::Guard([this] { Save(); }); }, QStringLiteral("primary"));
    save->setObjectName(QStringLiteral("Save"));
    save->setMinimumWidth(120);
    buttonRow->addWidget(save);

    QVBoxLayout* outer = Column(this, 12, {20, 20, 20, 20});
    outer->addWidget(scroll, 1);
    outer->addWidget(buttons);
}

QString ArchiveDialog::ErrorText() const {
    // isHidden reports the explicit hide and show of the label, so the result is right even before
    // the dialog itself is on screen; isVisible would be false then.
    return error_->isHidden() ? QString() : error_->text();
}

void ArchiveDialog::Browse() {
    // The off-screen platform has no folder picker.
    if (QGuiApplication::platformName() == QStringLiteral("offscreen")) return;
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Arşiv kökü"));
    // A cancelled picker returns an empty string, and the typed path stays.
    if (!folder.isEmpty()) root_->setText(folder);
}

void ArchiveDialog::ClearRows() {
    while (QLayoutItem* item = testLayout_->takeAt(0)) {
        // takeAt hands over the layout item but not its widget, so both are released separately.
        // The widget goes only when control returns to the event loop; the item goes at once.
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
}

void ArchiveDialog::Test() {
    ClearRows();
    // Rows of the former test are gone by now. When the view-model returns false, no waiting row
    // appears, since no Tested signal need follow to remove it.
    if (!viewModel_->Test(root_->text())) return;
    testLayout_->addWidget(Ui::T(QStringLiteral("Deneniyor…"), QStringLiteral("cap")));
}

void ArchiveDialog::ShowChecks() {
    ClearRows();
    for (const auto& check : viewModel_->Checks())
        testLayout_->addWidget(CheckRow(check));
    // Sent after the rows are built, so a listener finds them in TestRows.
    emit Tested();
}

void ArchiveDialog::Save() {
    // Keep is also the fallback when no button is checked, as after a stored policy number outside
    // 0 to 2, which checks none in the constructor.
    const BufferPolicy policy = policies_[0]->isChecked()   ? BufferPolicy::DeleteAfterVerify
                                : policies_[1]->isChecked() ? BufferPolicy::Fifo
                                                            : BufferPolicy::Keep;
    // On false the dialog stays open with the operator's input intact.
    if (viewModel_->Save(root_->text(), policy, quota_->value())) accept();
}

}  // namespace velmaro::ui
