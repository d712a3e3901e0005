/*
 * Draws the package cards and passes the operator's choices to the view-model, keeping no choice
 * of its own. The constructor builds the static frame once: card grid, side panel and action bar,
 * joined to the view-model by property name. When the card list arrives, ShowCards throws the old
 * widgets away and BuildCard makes a new one for each item. A press on a card comes back through
 * eventFilter and OnCardPressed to ChoosePackage, while the sheet count buttons run commands with
 * the card as parameter. What those calls change is seen again only through the bindings.
 */
#include "app/views/PackageView.h"
#include "app/controls/BoundWidgets.h"

#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>

#include "app/controls/Binding.h"
#include "app/controls/Classes.h"
#include "app/controls/Painted.h"
#include "app/controls/Ui.h"
#include "app/styles/Levels.h"
#include "app/viewmodels/MainViewModel.h"
#include "app/views/ViewKit.h"

namespace velmaro::ui {
namespace {

// Used for the column stretch as well as for placing the cards, so both follow when the number
// changes.
constexpr int Columns = 4;

// Runs the view-model's command with a card as its parameter.
void RunWith(QObject* viewModel, const char* command, QObject* card) {
    // The command is itself an object held in a property, and its execute method is called by
    // name. With no view-model, or when the property holds no object, nothing happens.
    if (QObject* target = viewModel ? viewModel->property(command).value<QObject*>() : nullptr)
        QMetaObject::invokeMethod(target, "execute", Q_ARG(QVariant, QVariant::fromValue(card)));
}

// A square-ish small button for the sheet count.
QPushButton* CountButton(const QString& text, std::function<void()> action) {
    QPushButton* button = Ui::B(text, std::move(action), QStringLiteral("sm"));
    button->setFixedWidth(28);
    // Without padding the whole 28 px is left for the sign.
    button->setStyleSheet(QStringLiteral("padding:0px;"));
    return button;
}

// A veil of the page colour over a card: at 1 − opacity it gives the same
// pixels as drawing the card at that opacity on the page, and unlike a
// graphics effect it survives rendering the window into a picture.
class Veil : public QWidget {
public:
    // The veil lies on top of the card's content, so without this attribute it would take the
    // clicks meant for the card and its buttons.
    Veil() { setAttribute(Qt::WA_TransparentForMouseEvents); }
    void SetOpacity(double opacity) {
        opacity_ = opacity;
        // At opacity 1 there is nothing to fade, so the veil is hidden instead of painting a fully
        // transparent layer.
        setVisible(opacity < 1);
        update();
    }
    double Opacity() const { return opacity_; }
    // A widget under the veil left clear: a text that must stay readable on a faded card.
    void Spare(QWidget* widget) { spared_ = widget; }

protected:
    void paintEvent(QPaintEvent*) override {
        QColor page = ThemeColor(QStringLiteral("VlBg"), Qt::white);
        // The veil gets the share the card gives up. At opacity 0.4 the page colour is painted
        // with alpha 0.6, which leaves 0.4 of the card's own pixels.
        page.setAlphaF(static_cast<float>(1 - opacity_));
        QRegion veiled(rect());
        // A hidden spared widget cuts no hole, otherwise a clear patch would stay in the veil
        // where nothing is to be read.
        if (spared_ && spared_->isVisible())
            veiled -= QRect(spared_->mapTo(window(), QPoint()) - mapTo(window(), QPoint()), spared_->size());
        QPainter painter(this);
        painter.setClipRegion(veiled);
        painter.fillRect(rect(), page);
    }

private:
    double opacity_ = 1;
    QPointer<QWidget> spared_;
};

// Climbs from the widget that was hit through its parents, because the hit may be a label lying
// inside a button. Null, the result of a press on the card's bare surface, gives false.
bool InsideButton(QObject* object) {
    for (auto* widget = qobject_cast<QWidget*>(object); widget; widget = widget->parentWidget()) {
        if (qobject_cast<QAbstractButton*>(widget)) return true;
    }
    return false;
}

}  // namespace

// Makes the step's child view-model known first, since the bindings here and in BuildSidePanel
// start from it, while the action bar and the processing state use the main view-model.
PackageView::PackageView(QObject* viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), step_(ChildOf(viewModel, "Package")) {
    setObjectName(QStringLiteral("Package"));
    // The page colour of the window, also when the view is shown on its own.
    SetClasses(this, QStringLiteral("window"));
    setAttribute(Qt::WA_StyledBackground);
    QVBoxLayout* column = Column(this, 0);
    auto* middle = new QWidget;
    QHBoxLayout* middleRow = RowOf(middle, 0);

    auto* main = new QWidget;
    QVBoxLayout* mainColumn = Column(main, 12, {16, 14, 16, 14});
    auto* heading = new QWidget;
    QVBoxLayout* headingColumn = Column(heading, 2);
    headingColumn->addWidget(Ui::T(QStringLiteral("Müşteri ne istedi?"), QStringLiteral("h")));
    headingColumn->addWidget(Ui::T(
        QStringLiteral("Sayı tuşuyla seç, adedi kartta ayarla. Tezgâhtaki örnek gruplarla aynı sıra (paketler.json)."),
        QStringLiteral("cap")));
    mainColumn->addWidget(heading);
    auto* cards = new QWidget;
    cards->setObjectName(QStringLiteral("PackageGrid"));
    grid_ = new QGridLayout(cards);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(0);
    // Equal stretch on the four columns works together with the ignored width hint of the cells in
    // BuildCard. It also keeps a single card at a quarter of the width when its row is not full.
    for (int c = 0; c < Columns; ++c)
        grid_->setColumnStretch(c, 1);
    // ShowCards fills grid_, so the grid has to exist before this binding is made.
    Bind(step_, "Packages", cards, [this](const QVariant& value) { ShowCards(ObjectsOf(value)); });
    mainColumn->addWidget(cards);
    mainColumn->addStretch(1);
    // A small window scrolls the cards rather than pressing their texts together.
    middleRow->addWidget(Scrolled(main), 1);
    middleRow->addWidget(BuildSidePanel());
    column->addWidget(middle, 1);
    column->addWidget(BuildActionBar());
}

QWidget* PackageView::BuildActionBar() {
    QFrame* bar = Box(QStringLiteral("bar ruleT"));
    bar->setFixedHeight(64);
    QHBoxLayout* row = RowOf(bar, 8, {16, 0, 16, 0});
    row->addWidget(Ui::T(QStringLiteral("Uyum yeşilse doğrudan Bas'a geçer; sarı/kırmızıda İşle ekranında durur."),
                         QStringLiteral("cap")),
                   1);
    QPushButton* back = Ui::B(
        QStringLiteral("Geri"), [this] { Execute(viewModel_, "Back"); }, {}, QStringLiteral("Esc"));
    // The cast is unchecked and relies on Ui::B giving a button with a key hint a horizontal
    // layout.
    static_cast<QHBoxLayout*>(back->layout())->setSpacing(6);
    row->addWidget(back, 0, Qt::AlignVCenter);
    row->addWidget(Ui::B(
                       QStringLiteral("Baskıya geç"), [this] { Execute(viewModel_, "Next"); },
                       QStringLiteral("primary"), QStringLiteral("Enter")),
                   0, Qt::AlignVCenter);
    return bar;
}

QWidget* PackageView::BuildSidePanel() {
    QFrame* side = Box(QStringLiteral("bar ruleL"));
    side->setFixedWidth(380);
    // A small window scrolls the panel rather than laying the sketch over the processing line.
    auto* content = new QWidget;
    QVBoxLayout* column = Column(content, 14, {16, 14, 16, 14});
    // The scroll area goes inside the frame, so the frame's border and fixed width stay put while
    // the content scrolls.
    Column(side, 0)->addWidget(Scrolled(content));
    auto* selection = new QWidget;
    QVBoxLayout* selectionColumn = Column(selection, 4);
    selectionColumn->addWidget(Ui::T(QStringLiteral("Seçili paket"), QStringLiteral("lbl")));
    QLabel* name = Ui::T({}, QStringLiteral("h"));
    name->setObjectName(QStringLiteral("SelectedPackageName"));
    // The property holds the chosen card object, not its name. With no choice it is null and the
    // heading is emptied.
    Bind(step_, "SelectedPackage", name, [name](const QVariant& value) {
        QObject* card = value.value<QObject*>();
        name->setText(card ? card->property("Name").toString() : QString());
    });
    selectionColumn->addWidget(name);
    selectionColumn->addWidget(BoundText(step_, "PackageInfo", QStringLiteral("cap"), true));
    column->addWidget(selection);

    QFrame* frame = Box(QStringLiteral("canvas"));
    frame->setFixedHeight(300);
    frame->setStyleSheet(QStringLiteral("border-radius:8px;"));
    auto* preview = new PhotoBox(PhotoBox::Mode::Fit);
    preview->setObjectName(QStringLiteral("PackagePreview"));
    preview->SetBackgroundKey({});
    Bind(step_, "PackagePreview", preview,
         [preview](const QVariant& value) { preview->SetImage(value.value<QImage>()); });
    Column(frame, 0, {12, 12, 12, 12})->addWidget(preview);
    column->addWidget(frame);

    auto* processing = new QWidget;
    QVBoxLayout* processingColumn = Column(processing, 6);
    processingColumn->addWidget(Ui::T(QStringLiteral("İşleme durumu"), QStringLiteral("lbl")));
    auto* progress = new QProgressBar;
    progress->setObjectName(QStringLiteral("ProcessingBar"));
    // Equal minimum and maximum make Qt show a moving busy bar without a percentage, as no
    // progress figure is bound here.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedHeight(4);
    BindVisible(progress, viewModel_, "Processing", When::True);
    processingColumn->addWidget(progress);
    QLabel* text = BoundText(viewModel_, "ProcessingText", {}, true);
    text->setStyleSheet(QStringLiteral("font-size:13px;"));
    processingColumn->addWidget(text);
    column->addWidget(processing);
    column->addStretch(1);
    return side;
}

// Rebuilds the whole grid for each new list, so a card widget must hold no state that is not also
// in its item. An empty list leaves an empty grid.
void PackageView::ShowCards(const QList<QObject*>& cards) {
    while (QLayoutItem* old = grid_->takeAt(0)) {
        if (QWidget* widget = old->widget()) {
            // Deletion waits for the event loop, so a rebuild set off from inside a card's own
            // handler does not destroy the widget still at work. Until then the old card is hidden
            // so that it does not show among the new ones.
            widget->hide();
            widget->deleteLater();
        }
        // Taking an item out of the layout hands over its ownership, and deleting the item does
        // not delete the widget it held.
        delete old;
    }
    for (int i = 0; i < cards.size(); ++i)
        grid_->addWidget(BuildCard(cards[i]), i / Columns, i % Columns);
}

// Builds one card widget around its item, with content and veil stacked in the same grid cell. The
// event filter sits on the card, not on the surrounding cell, so a press in the 10 px gap chooses
// nothing.
QWidget* PackageView::BuildCard(QObject* item) {
    auto* cell = new QWidget;                                           // the card with 10 px to its right and below
    cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);  // equal columns whatever the texts
    QFrame* card = Box(QStringLiteral("card"));
    RowOf(cell, 0, {0, 0, 10, 10})->addWidget(card);
    // The property both marks the widget as a card for eventFilter and carries the item that a
    // press chooses.
    card->setProperty("item", QVariant::fromValue(item));
    card->setMinimumHeight(150);
    card->setCursor(Qt::PointingHandCursor);
    BindClass(card, item, "IsSelected", QStringLiteral("sel"));
    BindClass(card, item, "IsSelected", QStringLiteral("selTint"));
    auto* layers = new QGridLayout(card);
    layers->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    layers->addWidget(content, 0, 0);
    auto* veil = new Veil;
    veil->setObjectName(QStringLiteral("Veil"));
    // Added after the content to the same cell, so it is stacked above it.
    layers->addWidget(veil, 0, 0);
    // One flag drives both the widget's enabled state, which its child buttons inherit, and the
    // fading.
    Bind(item, "IsEnabled", card, [card, veil](const QVariant& value) {
        card->setEnabled(value.toBool());
        veil->SetOpacity(Conv::EnabledToOpacity(value.toBool()));
    });
    card->installEventFilter(this);
    QVBoxLayout* column = Column(content, 0, {12, 10, 12, 10});

    auto* top = new QWidget;
    QHBoxLayout* topRow = RowOf(top, 8);
    QLabel* title = BoundText(item, "Name", {}, true);
    title->setStyleSheet(QStringLiteral("font-size:15px; font-weight:600; background:transparent;"));
    topRow->addWidget(title, 1);
    QFrame* key = Ui::Kbd({});
    // The key frame is created empty and its inner label is looked up once, so that later changes
    // only replace the text.
    auto* keyText = key->findChild<QLabel*>();
    Bind(item, "Key", key, [keyText](const QVariant& value) { keyText->setText(value.toString()); });
    topRow->addWidget(key, 0, Qt::AlignTop);
    column->addWidget(top);

    auto* body = new QWidget;
    QVBoxLayout* bodyColumn = Column(body, 4, {0, 4, 0, 0});
    bodyColumn->addWidget(BoundText(item, "Desc", QStringLiteral("cap"), true));
    QLabel* summary = BoundText(item, "Summary", {}, true);
    summary->setStyleSheet(QStringLiteral("font-size:12px;"));
    bodyColumn->addWidget(summary);
    QLabel* badge = BoundText(item, "Badge", QStringLiteral("cap"));
    badge->setStyleSheet(QStringLiteral("font-size:11px;"));
    bodyColumn->addWidget(badge);
    QLabel* note = BoundText(item, "Note", QStringLiteral("note"), true);
    // An empty note is hidden, so it takes no height in the card and, through the veil's
    // visibility test, leaves no hole.
    BindVisible(note, item, "Note", When::NonEmpty);
    bodyColumn->addWidget(note);
    veil->Spare(note);  // why the card is disabled is read at full contrast
    column->addWidget(body);
    // The stretch pushes the count row to the bottom edge, so the buttons line up across cards
    // with texts of different length.
    column->addStretch(1);

    auto* bottom = new QWidget;
    QHBoxLayout* bottomRow = RowOf(bottom, 6, {0, 8, 0, 0});
    // The item goes along as the parameter because the command belongs to the step and has to be
    // told which card is meant. The new count returns through the CopiesText binding.
    bottomRow->addWidget(CountButton(QStringLiteral("−"), [this, item] { RunWith(step_, "CopiesDownCommand", item); }));
    QLabel* copies = BoundText(item, "CopiesText", QStringLiteral("num"));
    copies->setStyleSheet(QStringLiteral("font-size:13px;"));
    bottomRow->addWidget(copies);
    bottomRow->addWidget(CountButton(QStringLiteral("+"), [this, item] { RunWith(step_, "CopiesUpCommand", item); }));
    bottomRow->addStretch(1);
    column->addWidget(bottom);
    return cell;
}

// Looks at presses on the cards and lets the event go on afterwards. The position is relative to
// the card, and childAt skips widgets transparent for the mouse, so it finds what lies under the
// veil.
bool PackageView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && watched->property("item").isValid()) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        auto* card = static_cast<QWidget*>(watched);
        OnCardPressed(watched->property("item").value<QObject*>(), card->childAt(mouse->position().toPoint()));
    }
    return QWidget::eventFilter(watched, event);
}

void PackageView::OnCardPressed(QObject* card, QObject* source) {
    if (InsideButton(source)) return;  // "−" and "+" act through their commands only
    // Choosing a package is a typed call, not one by name, so with a view-model of another type,
    // or one already gone, a press does nothing.
    auto* workflow = qobject_cast<app::vm::MainViewModel*>(viewModel_.data());
    if (workflow) workflow->ChoosePackage(qobject_cast<app::vm::PackageCardVM*>(card));
}

}  // namespace velmaro::ui
