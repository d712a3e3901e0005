/*
 * Shows the dialog that prepares one job for digital delivery: a file spec, one of three
 * qualities, a note, the customer's address and a consent box. The constructor builds the controls
 * through BuildBody, then connects them and fills the size texts once. Valid decides from the
 * address and the consent whether the send button is enabled; Send passes the choices to the
 * view-model, whose Sent signal comes back with the outcome. An event filter on the whole
 * application gives the dialog its keys before the controls see them.
 */
#include "app/views/DigitalSendDialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "app/controls/Binding.h"
#include "app/controls/Classes.h"
#include "app/controls/Ui.h"
#include "app/viewmodels/UiDispatch.h"
#include "app/views/ViewKit.h"

namespace velmaro::ui {
namespace {

using Dispatch = app::vm::Ui;

// A ready-made note: the button's label and the text it puts in the note field. Both are UTF-8 and
// are decoded with fromUtf8 where they are used.
struct NoteTemplate {
    const char* Label;
    const char* Text;
};
// The order matters: the first entry is also the text the note field starts with, and the buttons
// are laid out in this order.
const NoteTemplate Notes[] = {
    {"e-Vize başvurusu",
     "e-Vize başvurusunda \"Fotoğraf yükle\" adımında bu dosyayı seçin. Dosya başvuru sitesinin ölçü ve boyut sınırına "
     "göre hazırlandı; yeniden kırpmayın."},
    {"e-Devlet fotoğraf güncelleme",
     "e-Devlet'te fotoğraf güncelleme adımında bu dosyayı yükleyin; ölçü NVİ biyometrik kurallarına uygundur."},
    {"Okul kayıt sistemi", "Okul kayıt sistemine bu dosyayı yükleyebilirsiniz."},
    {"Baskı için", "Bu dosya baskı içindir (600 dpi); başka bir stüdyoda 1:1 ölçekte basılabilir."},
};

// Indexed by quality, 0 to 2, in step with QualityTitle, qualities_ and sizes_. A line moved here
// would describe the wrong choice.
const char* const QualityLines[] = {"Ülke/evrak dijital ölçüsü (e-Devlet, e-Vize portalı)",
                                    "600 dpi ölçü kırpımı, baskıya uygun", "Ana kopyanın tam çözünürlüğü, bel üstü"};

QLabel* Lbl(const QString& text) {
    return Ui::T(text, QStringLiteral("lbl"));
}

// Keeps the keys of the quality choice out of text fields: there a digit is typed.
bool Typing(const QWidget* focus) {
    return qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QPlainTextEdit*>(focus);
}

}  // namespace

// The port and the row are moved into the view-model, so the rest of the constructor asks
// viewModel_ for the job number instead of using the emptied parameters. The view-model is a child
// of the dialog and is destroyed with it.
DigitalSendDialog::DigitalSendDialog(std::shared_ptr<app::vm::IArchivePort> port, archive::JobRow row, QWidget* owner)
    : QDialog(owner), viewModel_(new app::vm::DigitalSendViewModel(std::move(port), std::move(row), this)) {
    setObjectName(QStringLiteral("DigitalSend"));
    setWindowTitle(QStringLiteral("Dijital gönder — İş ") + viewModel_->JobNo());
    setModal(true);
    resize(980, 640);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QFrame;
    SetClasses(header, QStringLiteral("bar ruleB"));
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(20, 12, 20, 12);
    headerColumn->addWidget(
        Ui::Col(2, {Ui::T(QStringLiteral("Dijital gönder"), QStringLiteral("h")),
                    Ui::T(QStringLiteral("İş ") + viewModel_->JobNo() + QStringLiteral(" · e-posta ") +
                              QString::fromUtf8(DeliveryHost) + QStringLiteral("'dan, yanıtlar stüdyoya"),
                          QStringLiteral("cap"))}));
    column->addWidget(header);
    column->addWidget(BuildBody(), 1);

    auto* footer = new QFrame;
    SetClasses(footer, QStringLiteral("bar ruleT"));
    footer->setFixedHeight(64);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(16, 0, 16, 0);
    footerRow->setSpacing(8);
    footerRow->addStretch(1);
    footerRow->addWidget(Ui::B(
                             QStringLiteral("Kapat"), [this] { reject(); }, {}, QStringLiteral("Esc")),
                         0, Qt::AlignVCenter);
    send_ = Ui::B(
        QStringLiteral("Gönder"), [this] { Dispatch::Guard([this] { Send(); }); }, QStringLiteral("primary"),
        QStringLiteral("Ctrl+Enter"));
    send_->setObjectName(QStringLiteral("Send"));
    // Sending is off until Valid has seen both an address and the consent; both start out empty.
    send_->setEnabled(false);
    footerRow->addWidget(send_, 0, Qt::AlignVCenter);
    column->addWidget(footer);

    // These connections need the controls that BuildBody created. The spec box was filled before
    // this point, so its first index change went unnoticed, and Refresh is called once by hand
    // below to fill the sizes.
    connect(specBox_, &QComboBox::currentIndexChanged, this, [this] { Refresh(); });
    connect(consent_, &QCheckBox::clicked, this, [this] { Valid(); });
    connect(email_, &QLineEdit::textChanged, this, [this] { Valid(); });
    Refresh();
    Bind(viewModel_, "StatusText", status_, [this](const QVariant& text) { status_->setText(text.toString()); });
    // A failed send can be tried again at once; a ready one waits until the consent or the address is touched.
    connect(viewModel_, &app::vm::DigitalSendViewModel::Sent, this, [this](bool ready) {
        if (!ready) send_->setEnabled(true);
        emit Sent();
    });
    // Installed on the application because keys go to whichever control has the focus, and a
    // filter on the dialog alone would not see them first. It comes last, when every member that
    // OnKey uses exists; the destructor takes it off again.
    qApp->installEventFilter(this);
}

DigitalSendDialog::~DigitalSendDialog() {
    qApp->removeEventFilter(this);
}

QWidget* DigitalSendDialog::BuildBody() {
    auto* body = new QWidget;
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(20, 20, 20, 20);
    grid->setHorizontalSpacing(0);
    grid->setColumnStretch(0, 1);
    // The empty middle column is the gap of 24 between two halves of equal stretch.
    grid->setColumnMinimumWidth(1, 24);
    grid->setColumnStretch(2, 1);

    specBox_ = new QComboBox;
    specBox_->setObjectName(QStringLiteral("Spec"));
    specBox_->setMinimumWidth(260);
    // Items are added in the order of Specs(), so the box's index is also the index into that
    // list; SelectedSpec depends on it.
    for (const auto& id : viewModel_->Specs())
        specBox_->addItem(viewModel_->SpecName(id));
    auto* qualityHost = new QWidget;
    auto* qualityColumn = new QVBoxLayout(qualityHost);
    qualityColumn->setContentsMargins(0, 0, 0, 0);
    qualityColumn->setSpacing(8);
    auto* group = new QButtonGroup(qualityHost);
    group->setObjectName(QStringLiteral("kalite"));
    // One index ties everything together: button i has group id i, shows title and line i, and
    // answers the digit i + 1 that is printed after its title.
    for (int i = 0; i < 3; ++i) {
        qualities_[i] = new QRadioButton;
        qualities_[i]->setObjectName(QStringLiteral("Quality%1").arg(i + 1));
        group->addButton(qualities_[i], i);
        sizes_[i] = Ui::T({}, QStringLiteral("cap num"));
        QLabel* title =
            Ui::T(app::vm::DigitalSendViewModel::QualityTitle(i) + QStringLiteral("  ") + QString::number(i + 1), {},
                  std::nullopt, 600);
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(qualities_[i], 0, Qt::AlignTop);
        line->addWidget(
            Ui::Col(2, {title, Ui::T(QString::fromUtf8(QualityLines[i]), QStringLiteral("cap")), sizes_[i]}), 1);
        qualityColumn->addWidget(row);
    }
    // The group is exclusive, so after this one quality is checked at all times and the operator
    // can only move the choice.
    qualities_[0]->setChecked(true);
    png_ = new QCheckBox(QStringLiteral("Süper'de transparan PNG de ekle"));
    png_->setObjectName(QStringLiteral("Png"));
    note_ = new QPlainTextEdit(QString::fromUtf8(Notes[0].Text));
    note_->setObjectName(QStringLiteral("Note"));
    note_->setFixedHeight(110);
    // Two to a row: four in one row are wider than the column.
    auto* templates = new QWidget;
    auto* templateGrid = new QGridLayout(templates);
    templateGrid->setContentsMargins(0, 0, 0, 0);
    templateGrid->setSpacing(6);
    int at = 0;
    for (const NoteTemplate& t : Notes) {
        const QString text = QString::fromUtf8(t.Text);
        // A template replaces the whole note, including what was typed before. Position at goes to
        // row at / 2 and column at % 2, so the third entry, at = 2, lands in row 1, column 0.
        templateGrid->addWidget(
            Ui::B(
                QString::fromUtf8(t.Label), [this, text] { note_->setPlainText(text); }, QStringLiteral("sm quiet")),
            at / 2, at % 2, Qt::AlignLeft);
        ++at;
    }
    // Column 2 holds nothing; it takes the spare width so that both button columns stay close
    // together at the left.
    templateGrid->setColumnStretch(2, 1);
    auto* left = new QWidget;
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(14);
    for (QWidget* w :
         std::initializer_list<QWidget*>{Lbl(QStringLiteral("1 · Dosya")), specBox_, Lbl(QStringLiteral("2 · Kalite")),
                                         qualityHost, png_, Lbl(QStringLiteral("3 · Müşteriye not")), templates, note_})
        leftColumn->addWidget(w);
    leftColumn->addStretch(1);
    grid->addWidget(Scrolled(left), 0, 0);

    email_ = new QLineEdit;
    email_->setObjectName(QStringLiteral("Email"));
    email_->setPlaceholderText(QStringLiteral("müşteri e-postası"));
    email_->setFixedWidth(320);
    consent_ = new QCheckBox;
    consent_->setObjectName(QStringLiteral("Consent"));
    QLabel* consentText =
        Wrapped(QStringLiteral("Müşteri, fotoğraflarının bu e-posta adresine gönderilmesine açık rıza "
                               "verdi (KVKK). Onay saati iş günlüğüne yazılır."),
                {});
    consentText->setMaximumWidth(380);
    consentText->setMinimumWidth(340);  // a wrapped label would otherwise take its narrowest width
    auto* consentRow = new QWidget;
    auto* consentLine = new QHBoxLayout(consentRow);
    consentLine->setContentsMargins(0, 0, 0, 0);
    consentLine->setSpacing(8);
    consentLine->addWidget(consent_, 0, Qt::AlignTop);
    consentLine->addWidget(consentText);
    consentLine->addStretch(1);
    status_ = Wrapped({});
    status_->setObjectName(QStringLiteral("Status"));
    // The end date is worked out once, when the dialog is built, and is only used for the text
    // shown under the delivery heading.
    const QString until = QDate::currentDate().addDays(30).toString(QStringLiteral("dd.MM.yyyy"));
    auto* right = new QWidget;
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->setSpacing(14);
    for (QWidget* w : std::initializer_list<QWidget*>{
             Lbl(QStringLiteral("4 · Müşteri e-postası")), email_,
             Wrapped(QStringLiteral("Yanıt adresi stüdyonun e-postası; gönderen \"<Stüdyo> · Velmaro\" <") +
                     QString::fromUtf8(SenderAddress) + QStringLiteral(">.")),
             Lbl(QStringLiteral("Teslim")),
             Wrapped(QStringLiteral("Süreli bağlantı · 30 gün (") + until + QStringLiteral(")"), {}),
             new QCheckBox(QStringLiteral("Standart dosyayı ek olarak da koy")),
             Wrapped(QString::fromUtf8(DeliveryHost) +
                     QStringLiteral("/d/<kimlik>?t=<belirteç>#k=<anahtar> — dosyalar müşterinin tarayıcısında çözülür, "
                                    "anahtar (#k) sunucuya gitmez.")),
             consentRow, status_})
        rightColumn->addWidget(w);
    rightColumn->addStretch(1);
    grid->addWidget(right, 0, 2);
    return body;
}

std::string DigitalSendDialog::SelectedSpec() const {
    // A combo box without a current item reports −1, which is raised to 0 and so means the first
    // spec. The list must hold at least one entry.
    return viewModel_->Specs()[static_cast<size_t>(std::max(0, specBox_->currentIndex()))];
}

// The first two sizes depend on the chosen spec; the third does not, and is simply written again
// with them.
void DigitalSendDialog::Refresh() {
    const std::string spec = SelectedSpec();
    sizes_[0]->setText(StdText(spec));
    sizes_[1]->setText(HqText(spec));
    sizes_[2]->setText(SuperText());
}

QString DigitalSendDialog::SizeText(int quality) const {
    // quality must be 0, 1 or 2; the index is not checked here.
    return sizes_[static_cast<size_t>(quality)]->text();
}

void DigitalSendDialog::Valid() {
    // Runs on each edit of the address and each click on the consent box, so clearing either one
    // turns the button off again.
    send_->setEnabled(app::vm::DigitalSendViewModel::CanSend(email_->text(), consent_->isChecked()));
}

int DigitalSendDialog::Quality() const {
    for (int i = 0; i < 3; ++i)
        if (qualities_[i]->isChecked()) return i;
    return 0;
}

QString DigitalSendDialog::StatusText() const {
    return status_->text();
}

void DigitalSendDialog::Send() {
    // The button is disabled before the view-model starts, so a second click or Ctrl+Enter cannot
    // start another send meanwhile. The Sent handler in the constructor enables it again when the
    // result was not ready.
    send_->setEnabled(false);
    viewModel_->Send(SelectedSpec(), Quality(), png_->isChecked(), email_->text());
}

// The filter sees the events of every object in the program, so anything but a key press on a
// widget of this window is let through. The type check comes first because the casts rely on it.
// An open drop-down list is a window of its own, so its keys pass untouched.
bool DigitalSendDialog::eventFilter(QObject* watched, QEvent* event) {
    // Keys for this dialog before any of its controls sees them (a combo box
    // would take a digit as a search).
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() ||
        static_cast<QWidget*>(watched)->window() != this)
        return false;
    return OnKey(*static_cast<QKeyEvent*>(event), static_cast<QWidget*>(watched));
}

// Returns true when the key was used, which stops it from reaching the focused control; false lets
// it go on as usual.
bool DigitalSendDialog::OnKey(const QKeyEvent& event, const QWidget* target) {
    const int key = event.key();
    if (key == Qt::Key_Escape) {
        reject();
        return true;
    }
    // The modifier is tested as a flag, so Enter on the number pad counts too. The key is
    // swallowed even while sending is disabled, so it never reaches the note field or a button.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && event.modifiers().testFlag(Qt::ControlModifier)) {
        if (send_->isEnabled()) send_->click();
        return true;
    }
    // Digits of the number pad are left alone. The target's parent is checked as well, because a
    // text area can receive events through its inner viewport, whose parent is the QPlainTextEdit.
    if (key >= Qt::Key_1 && key <= Qt::Key_3 && !event.modifiers().testFlag(Qt::KeypadModifier) && !Typing(target) &&
        !Typing(target->parentWidget())) {
        // The key codes of the digits are consecutive: for 2 the difference is 1, which checks the
        // second quality.
        qualities_[static_cast<size_t>(key - Qt::Key_1)]->setChecked(true);
        return true;
    }
    return false;
}

}  // namespace velmaro::ui
