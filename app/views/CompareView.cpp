/*
 * Builds the page on which frames are compared: a side panel, a toolbar, a scrolling row of cards
 * and a bottom bar. State lives in the view-model handed in and its children Compare and Source;
 * labels and cards follow their properties through bindings, while buttons run their commands.
 * Card width takes a round trip: Relayout computes it from the scroller's size and the number of
 * frames and writes CardWidth to the step, and a binding puts that value on the cards. A click on
 * a photo and a press elsewhere on a card both end in CompareVM::Select.
 */
#include "app/views/CompareView.h"
#include "app/controls/BoundWidgets.h"

#include <QGridLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "app/controls/Binding.h"
#include "app/controls/Classes.h"
#include "app/controls/FlowLayout.h"
#include "app/controls/ItemsHost.h"
#include "app/controls/Painted.h"
#include "app/controls/Ui.h"
#include "app/viewmodels/CompareViewModel.h"
#include "app/views/SyncZoomView.h"
#include "app/views/ViewKit.h"

namespace velmaro::ui {
namespace {

// A small button with a label and a key cap, 6 apart.
QPushButton* ToolButton(const QString& text, const QString& key, std::function<void()> action) {
    QPushButton* button = Ui::B(text, std::move(action), QStringLiteral("sm"), key);
    // The cast is unchecked, so this relies on Ui::B laying out its buttons with a QHBoxLayout.
    // BuildToolbar makes the same assumption when it inserts the lock into the sync button.
    static_cast<QHBoxLayout*>(button->layout())->setSpacing(6);
    return button;
}

// A badge laid over the photo; the pointer goes through to the zoom view.
QFrame* Overlay(QFrame* badge) {
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    return badge;
}

}  // namespace

// The widgets are built first and the step's properties are bound last, so the handlers that walk
// cards_ or call Relayout find cards_ and scroller_ already set. Both view-models are held through
// QPointer: step_ reads as null once the step is destroyed, and Relayout and SelectedViewer test
// for that.
CompareView::CompareView(QObject* viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), step_(ChildOf(viewModel, "Compare")) {
    setObjectName(QStringLiteral("Compare"));
    // The page colour of the window, also when the view is shown on its own.
    SetClasses(this, QStringLiteral("window"));
    // A QWidget subclass does not paint the background its style sheet gives it unless this
    // attribute is set.
    setAttribute(Qt::WA_StyledBackground);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(BuildSidePanel(), 0, 0);
    auto* main = new QWidget;
    QVBoxLayout* column = Column(main, 0);
    column->addWidget(BuildToolbar());
    scroller_ = new QScrollArea;
    scroller_->setObjectName(QStringLiteral("Scroller"));
    // The host is resized with the viewport, so the cards get its whole height. When the fixed
    // card widths add up to more than the viewport's width, the host keeps its minimum width and
    // the row scrolls sideways.
    scroller_->setWidgetResizable(true);
    scroller_->setFrameShape(QFrame::NoFrame);
    scroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroller_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* cardsHost = new QWidget;
    QHBoxLayout* cardsRow = RowOf(cardsHost, 0, {16, 14, 16, 14});
    cards_ = new ItemsHost(QBoxLayout::LeftToRight, 12, [this](QObject* frame) { return BuildCard(frame); });
    cards_->setObjectName(QStringLiteral("Cards"));
    cardsRow->addStretch(0);  // grows in the customer view, which centres the cards
    cardsRow->addWidget(cards_);
    cardsRow->addStretch(1);
    // The stretch after the cards stays 1. With the chrome shown the weights are 0 and 1, so all
    // spare width goes to the right and the cards sit at the left; without it they are 1 and 1,
    // which splits the spare width evenly.
    Bind(viewModel, "ShowChrome", cardsHost,
         [cardsRow](const QVariant& chrome) { cardsRow->setStretch(0, chrome.toBool() ? 0 : 1); });
    scroller_->setWidget(cardsHost);
    // The viewport is watched for resizes, because the card width depends on the space in the row
    // and no property changes when the window does. The filter can run from here on, so scroller_
    // must already be set.
    scroller_->viewport()->installEventFilter(this);
    column->addWidget(scroller_, 1);
    column->addWidget(BuildBottomBar());
    grid->addWidget(main, 0, 1);
    grid->setColumnStretch(1, 1);
    cards_->BindTo(step_, "Frames");
    // The width depends on how many cards share the row, so a new frame list needs a new
    // calculation even when the window keeps its size.
    Bind(step_, "Frames", this, [this](const QVariant&) { Relayout(); });
    // The cards' view-model is their frame; what they show of the main view-model
    // is applied here to every card, built now or later (each card reads it when built).
    Bind(step_, "CardWidth", this, [this](const QVariant& value) {
        // Cards are found by the object name BuildCard gives them, so the name must match in both
        // places. The width is rounded to whole pixels, for example 368.67 to 369; CardWidthFor
        // leaves a little room for that.
        for (QFrame* card : cards_->findChildren<QFrame*>(QStringLiteral("Card")))
            card->setFixedWidth(qRound(value.toDouble()));
    });
    Bind(step_, "CompareMode", this, [this](const QVariant& value) {
        // The badges belong to the cards, but CompareMode belongs to the step, so one handler here
        // reaches all of them by name. A card built afterwards is not reached by this pass;
        // BuildCard reads the mode itself for its first state.
        for (QWidget* badge : cards_->findChildren<QWidget*>(QStringLiteral("IodBadge")))
            badge->setVisible(value.toBool());
    });
    Bind(step_, "ShowBreakdown", this, [this](const QVariant& value) {
        for (QWidget* rows : cards_->findChildren<QWidget*>(QStringLiteral("Breakdown")))
            rows->setVisible(value.toBool());
    });
}

// The panel has a fixed width and stacks blocks that share one form: a heading with its content 6
// below. Source and job texts come from the Source child, the gate's from the Compare step, and
// the scoring help and shooting rule are fixed texts.
QWidget* CompareView::BuildSidePanel() {
    QFrame* side = Box(QStringLiteral("bar ruleR"));
    side->setObjectName(QStringLiteral("SidePanel"));
    side->setFixedWidth(200);
    // A small window scrolls the panel rather than laying its texts over each other.
    auto* content = new QWidget;
    QVBoxLayout* column = Column(content, 14, {12, 14, 12, 14});
    Column(side, 0)->addWidget(Scrolled(content));
    // Returns the host to place in the panel together with its layout, so that the caller can go
    // on adding rows under the heading.
    const auto block = [](const QString& heading) {
        auto* host = new QWidget;
        QVBoxLayout* layout = Column(host, 6);
        layout->addWidget(Ui::T(heading, QStringLiteral("lbl")));
        return std::pair{host, layout};
    };
    QObject* sourceStep = ChildOf(viewModel_, "Source");
    auto [source, sourceColumn] = block(QStringLiteral("Kaynak"));
    auto* sourceTexts = new QWidget;
    QVBoxLayout* sourceTextColumn = Column(sourceTexts, 2);
    QLabel* label = BoundText(sourceStep, "SourceLabel", {}, true);
    label->setStyleSheet(QStringLiteral("font-weight:600; background:transparent;"));
    sourceTextColumn->addWidget(label);
    sourceTextColumn->addWidget(BoundText(sourceStep, "SourceDetail", QStringLiteral("cap"), true));
    QFrame* sourceBox = Ui::Panel(sourceTexts, QMargins(10, 8, 10, 8));
    AddClasses(sourceBox, QStringLiteral("sourcebox"));
    sourceColumn->addWidget(sourceBox);
    column->addWidget(source);

    auto [job, jobColumn] = block(QStringLiteral("Bu iş"));
    QLabel* count = BoundText(sourceStep, "NewCountText");
    count->setStyleSheet(QStringLiteral("font-size:13px; font-weight:600;"));
    jobColumn->addWidget(count);
    jobColumn->addWidget(BoundText(sourceStep, "BoundaryText", QStringLiteral("cap"), true));
    auto* showOld = new QPushButton;
    showOld->setObjectName(QStringLiteral("ShowOldToggle"));
    showOld->setCheckable(true);
    showOld->setAutoDefault(false);
    showOld->setStyleSheet(QStringLiteral("font-size:13px; min-height:24px;"));
    Bind(sourceStep, "OldCountText", showOld, [showOld](const QVariant& value) { showOld->setText(value.toString()); });
    Bind(sourceStep, "ShowOld", showOld, [showOld](const QVariant& value) {
        // Setting the check mark from the view-model would emit toggled, and the handler below
        // would write the same value back to ShowOld. The blocker keeps the path from property to
        // button one-way; only a toggle by the operator travels the other way.
        const QSignalBlocker quiet(showOld);
        showOld->setChecked(value.toBool());
        SetClass(showOld, QStringLiteral("on"), value.toBool());
    });
    // The lambda holds the step through a QPointer because the connection lives as long as the
    // button and this view, which may be longer than the step. Once the step is gone, a toggle
    // does nothing.
    connect(showOld, &QPushButton::toggled, this, [sourceStep = QPointer<QObject>(sourceStep)](bool on) {
        if (sourceStep) sourceStep->setProperty("ShowOld", on);
    });
    jobColumn->addWidget(showOld);
    column->addWidget(job);

    auto [gate, gateColumn] = block(QStringLiteral("Çözünürlük kapısı"));
    QFrame* gateBox = Ui::Gate({}, {});
    gateBox->setObjectName(QStringLiteral("GateBox"));
    // The gate is made with empty text and no level; its inner label and its three colour classes
    // are then driven separately by the step. The lookup expects the box that Ui::Gate returns to
    // contain a QLabel.
    auto* gateText = gateBox->findChild<QLabel*>();
    Bind(step_, "GateSummary", gateText, [gateText](const QVariant& value) { gateText->setText(value.toString()); });
    BindClass(gateBox, step_, "GateGreen", QStringLiteral("green"));
    BindClass(gateBox, step_, "GateYellow", QStringLiteral("yellow"));
    BindClass(gateBox, step_, "GateRed", QStringLiteral("red"));
    gateColumn->addWidget(gateBox, 0, Qt::AlignLeft);
    gateColumn->addWidget(BoundText(step_, "GateDetail", QStringLiteral("cap"), true));
    column->addWidget(gate);

    auto [score, scoreColumn] = block(QStringLiteral("Puan nasıl hesaplanır"));
    scoreColumn->addWidget(
        Ui::T(QStringLiteral("Biyometrik uyum / 100: keskinlik, ışık, göz açık, bakış, baş duruşu, gölge, "
                             "çözünürlük ağırlıklı toplamı. ≥ 85 yeşil, 60–84 sarı, < 60 kırmızı. Puan "
                             "yüzü değiştirmez; yalnız kare seçtirir."),
              QStringLiteral("cap"), std::nullopt, std::nullopt, true));
    column->addWidget(score);
    column->addStretch(1);

    QFrame* rule = Box(QStringLiteral("hint"));
    // Two looks in one wrapping text: a fixed, program-made rich text.
    auto* ruleText = new QLabel(QStringLiteral("Çekim kuralı: <b>RAW · dikey · ≥ 12 MP · bel üstü.</b>"));
    ruleText->setTextFormat(Qt::RichText);
    ruleText->setWordWrap(true);
    SetClasses(ruleText, QStringLiteral("cap"));
    Column(rule, 0, {10, 8, 10, 8})->addWidget(ruleText);
    column->addWidget(rule);
    // The whole panel disappears in the customer view. Its grid column has no stretch, so the main
    // column takes over the width, the viewport is resized and Relayout runs again.
    BindVisible(side, viewModel_, "ShowChrome", When::True);
    return side;
}

QWidget* CompareView::BuildToolbar() {
    QFrame* bar = Box(QStringLiteral("bar ruleB"));
    bar->setMinimumHeight(44);
    QHBoxLayout* row = RowOf(bar, 6, {16, 6, 16, 6});
    row->addWidget(Ui::T(QStringLiteral("Hangisi basılsın?"), {}, std::nullopt, 600));
    row->addSpacing(6);
    // This caption has the only stretch in the row, so it takes the spare width and is the text
    // that is shortened when the bar gets narrow.
    row->addWidget(BoundElided(step_, "CompareCaption", QStringLiteral("cap")), 1);
    row->addSpacing(12);
    QPushButton* fit = ToolButton(QStringLiteral("Sığdır"), QStringLiteral("0"), [this] { Execute(step_, "ZoomFit"); });
    fit->setToolTip(QStringLiteral("Sığdır"));
    row->addWidget(fit);
    row->addWidget(ToolButton(QStringLiteral("%100"), QStringLiteral("1"), [this] { Execute(step_, "Zoom100"); }));
    row->addWidget(ToolButton(QStringLiteral("Gözler"), QStringLiteral("G"), [this] { Execute(step_, "ZoomEyes"); }));
    QPushButton* sync = ToolButton(QStringLiteral("Eşzamanlı · yüze bağlı"), QStringLiteral("L"),
                                   [this] { Execute(step_, "ToggleSync"); });
    sync->setObjectName(QStringLiteral("SyncButton"));
    sync->setToolTip(QStringLiteral("Eşzamanlı yakınlaştırma: göz merkezi + göz arası mesafeye göre hizalı (L)"));
    QLabel* lock = Ui::T(QStringLiteral("🔒"), {}, 11);
    lock->setObjectName(QStringLiteral("Lock"));
    // Index 0 puts the lock before the label that ToolButton has already laid out. It is shown
    // only while Sync is on, together with the button's "on" class.
    static_cast<QHBoxLayout*>(sync->layout())->insertWidget(0, lock);
    BindVisible(lock, step_, "Sync", When::True);
    BindClass(sync, step_, "Sync", QStringLiteral("on"));
    row->addWidget(sync);
    QPushButton* customer = ToolButton(QStringLiteral("Müşteri görünümü"), QStringLiteral("F11"),
                                       [this] { Execute(viewModel_, "ToggleCustomerView"); });
    BindVisible(customer, viewModel_, "ShowChrome", When::True);
    row->addWidget(customer);
    KeyCapsGiveWay(bar);
    return bar;
}

QWidget* CompareView::BuildBottomBar() {
    QFrame* bar = Box(QStringLiteral("bar ruleT"));
    bar->setObjectName(QStringLiteral("BottomBar"));
    bar->setFixedHeight(64);
    QHBoxLayout* row = RowOf(bar, 8, {16, 0, 16, 0});
    auto* texts = new QWidget;
    QVBoxLayout* column = Column(texts, 2);
    QLabel* summary = BoundText(step_, "SelectedSummary");
    summary->setStyleSheet(QStringLiteral("font-weight:600;"));
    column->addWidget(summary);
    column->addWidget(BoundElided(step_, "SelectedDetail", QStringLiteral("cap")));
    row->addWidget(texts, 1, Qt::AlignVCenter);
    QPushButton* compare = ToolButton(QStringLiteral("Karşılaştır: gözlere yakınlaş"), QStringLiteral("C"),
                                      [this] { Execute(step_, "ToggleCompare"); });
    // ToolButton gave the button the "sm" class; setting an empty list removes it, so the button
    // is not drawn small beside the primary one. This has to come before the next line, which
    // manages the "on" class by itself.
    SetClasses(compare, {});
    BindClass(compare, step_, "CompareMode", QStringLiteral("on"));
    row->addWidget(compare, 0, Qt::AlignVCenter);
    row->addWidget(Ui::B(
                       QStringLiteral("Paket seç"), [this] { Execute(viewModel_, "Next"); }, QStringLiteral("primary"),
                       QStringLiteral("Enter")),
                   0, Qt::AlignVCenter);
    BindVisible(bar, viewModel_, "ShowChrome", When::True);
    return bar;
}

// Builds one card for a frame: the photo with its badges on top, and below it the score, the name,
// the reason chips and the breakdown. Frame properties are bound here, per card. The step's
// CardWidth, CompareMode and ShowBreakdown are only read once for the first state; the
// constructor's bindings carry later changes.
QWidget* CompareView::BuildCard(QObject* frame) {
    QFrame* card = Box(QStringLiteral("card"));
    card->setObjectName(QStringLiteral("Card"));
    // The property serves two purposes in eventFilter: its presence marks a watched object as a
    // card, and its value tells which frame was pressed.
    card->setProperty("item", QVariant::fromValue(frame));
    BindClass(card, frame, "IsSelected", QStringLiteral("sel"));
    // 240 is the width used when the step no longer exists; otherwise the card starts at the width
    // its neighbours have.
    card->setFixedWidth(qRound(step_ ? step_->property("CardWidth").toDouble() : 240));
    card->installEventFilter(this);
    QVBoxLayout* column = Column(card, 0, {2, 2, 2, 2});

    auto* photo = new QWidget;
    // The zoom view and the three badge hosts share cell 0,0, so they overlap instead of sitting
    // side by side. The zoom view is added first and therefore lies at the bottom; the alignment
    // of each host pins it to its corner.
    auto* layers = new QGridLayout(photo);
    layers->setContentsMargins(0, 0, 0, 0);
    auto* zoom = new SyncZoomView;
    zoom->SetItem(frame);
    Bind(frame, "Display", zoom, [zoom](const QVariant& value) { zoom->SetSource(value.value<QImage>()); });
    Bind(frame, "PreviewText", zoom, [zoom](const QVariant& value) { zoom->SetPlaceholder(value.toString()); });
    Bind(frame, "Anchor", zoom, [zoom](const QVariant& value) { zoom->SetAnchor(value.toPointF()); });
    Bind(frame, "Iod", zoom, [zoom](const QVariant& value) { zoom->SetIod(value.toDouble()); });
    Bind(frame, "ActiveZoom", zoom,
         [zoom](const QVariant& value) { zoom->SetState(qobject_cast<app::vm::ZoomState*>(value.value<QObject*>())); });
    // The zoom view handles clicks on the photo itself, so they never arrive at the card as a
    // press. The frame is asked from the view at the time of the click, and ends in the same
    // Select call as OnCardPressed.
    connect(zoom, &SyncZoomView::Clicked, this, [this, zoom] {
        if (auto* compare = qobject_cast<app::vm::CompareVM*>(step_.data()))
            compare->Select(qobject_cast<app::vm::FrameVM*>(zoom->Item()));
    });
    layers->addWidget(zoom, 0, 0);

    auto* topLeft = new QWidget;
    // The host of the badges covers a piece of the photo as well, including its 8 pixel margins.
    // Without this attribute it would catch clicks and drags meant for the zoom view beneath.
    topLeft->setAttribute(Qt::WA_TransparentForMouseEvents);
    QVBoxLayout* topLeftColumn = Column(topLeft, 4, {8, 8, 8, 8});
    QFrame* best = Overlay(Ui::Gate(QStringLiteral("✓ En iyi"), QStringLiteral("green")));
    best->findChild<QLabel*>()->setStyleSheet(QStringLiteral("font-size:13px;"));
    BindVisible(best, frame, "IsBest", When::True);
    topLeftColumn->addWidget(best, 0, Qt::AlignLeft);
    QFrame* status = Overlay(Ui::Gate({}, QStringLiteral("grey")));
    auto* statusText = status->findChild<QLabel*>();
    Bind(frame, "Status", status, [status, statusText](const QVariant& value) {
        statusText->setText(value.toString());
        // An empty status hides the whole badge; otherwise an empty grey box would stay on the
        // photo. The rank key further down follows the same rule.
        status->setVisible(IsNonEmpty(value));
    });
    topLeftColumn->addWidget(status, 0, Qt::AlignLeft);
    layers->addWidget(topLeft, 0, 0, Qt::AlignTop | Qt::AlignLeft);

    QFrame* key = Overlay(Ui::Kbd({}));
    auto* keyText = key->findChild<QLabel*>();
    Bind(frame, "RankKey", key, [key, keyText](const QVariant& value) {
        keyText->setText(value.toString());
        key->setVisible(IsNonEmpty(value));
    });
    auto* topRight = new QWidget;
    topRight->setAttribute(Qt::WA_TransparentForMouseEvents);
    Column(topRight, 0, {8, 8, 8, 8})->addWidget(key);
    layers->addWidget(topRight, 0, 0, Qt::AlignTop | Qt::AlignRight);

    QFrame* iod = Overlay(Box(QStringLiteral("iod")));
    iod->setObjectName(QStringLiteral("IodBadge"));
    Column(iod, 0, {6, 2, 6, 2})->addWidget(BoundText(frame, "IodText"));
    iod->setVisible(step_ && step_->property("CompareMode").toBool());
    auto* bottomLeft = new QWidget;
    bottomLeft->setAttribute(Qt::WA_TransparentForMouseEvents);
    Column(bottomLeft, 0, {8, 8, 8, 8})->addWidget(iod);
    layers->addWidget(bottomLeft, 0, 0, Qt::AlignBottom | Qt::AlignLeft);
    column->addWidget(photo, 1);

    auto* info = new QWidget;
    QVBoxLayout* infoColumn = Column(info, 8, {12, 10, 12, 10});
    auto* scoreRow = new QWidget;
    QHBoxLayout* scoreLayout = RowOf(scoreRow, 8);
    auto* score = new LevelLabel(QStringLiteral("font-size:32px; font-weight:600;"));
    SetClasses(score, QStringLiteral("num"));
    score->setFixedHeight(34);
    Bind(frame, "ScoreText", score, [score](const QVariant& value) { score->setText(value.toString()); });
    Bind(frame, "Level", score, [score](const QVariant& value) { score->SetLevel(value.toString()); });
    scoreLayout->addWidget(score);
    auto* names = new QWidget;
    QVBoxLayout* namesColumn = Column(names, 0, {0, 0, 0, 4});
    ElidedLabel* name = BoundElided(frame, "Name", QStringLiteral("cap"));
    name->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    namesColumn->addWidget(name);
    auto* caption = new ElidedLabel;
    SetClasses(caption, QStringLiteral("cap"));
    caption->SetFullText(QStringLiteral("/ 100 biyometrik uyum"));
    namesColumn->addWidget(caption);
    scoreLayout->addWidget(names, 1, Qt::AlignBottom);
    infoColumn->addWidget(scoreRow);

    auto* chips = new QWidget;
    auto* chipFlow = new FlowLayout(chips);
    Bind(frame, "Reasons", chips, [chipFlow](const QVariant& value) {
        // takeAt hands over the layout item but does not delete the widget in it, so both are
        // released: the item at once, the widget when control returns to the event loop. The loop
        // ends when the layout is empty and takeAt returns null.
        while (QLayoutItem* old = chipFlow->takeAt(0)) {
            if (QWidget* widget = old->widget()) widget->deleteLater();
            delete old;
        }
        for (QObject* chip : ObjectsOf(value)) {
            auto* holder = new QWidget;
            QFrame* gate = Ui::Gate(chip->property("Text").toString(), chip->property("Level").toString());
            // The margin of 4 to the right and below belongs to the holder, so it separates
            // neighbouring chips as well as wrapped lines.
            RowOf(holder, 0, {0, 0, 4, 4})->addWidget(gate);
            chipFlow->addWidget(holder);
        }
    });
    infoColumn->addWidget(chips);

    // Each component becomes one line of name, bar and figure. The values are read when the line
    // is built and are not bound, so a change inside a component shows only once its line is built
    // again.
    auto* breakdown = new ItemsHost(QBoxLayout::TopToBottom, 2, [](QObject* component) {
        auto* line = new QWidget;
        line->setFixedHeight(14);
        auto* grid = new QGridLayout(line);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(6);
        QLabel* label = Ui::T(component->property("Name").toString(), QStringLiteral("cap"), 11);
        // The fixed widths of name and figure make the bars of all lines start and end at the same
        // positions, although every line has a grid of its own.
        label->setFixedWidth(72);
        auto* bar = new ScoreBar;
        bar->SetValue(component->property("Score").toDouble(), component->property("Level").toString());
        QLabel* figure = Ui::T(component->property("ScoreText").toString(), QStringLiteral("cap num"), 11);
        figure->setFixedWidth(26);
        figure->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(label, 0, 0);
        grid->addWidget(bar, 0, 1, Qt::AlignVCenter);
        grid->addWidget(figure, 0, 2);
        grid->setColumnStretch(1, 1);
        return line;
    });
    breakdown->setObjectName(QStringLiteral("Breakdown"));
    breakdown->BindTo(frame, "Components");
    breakdown->setVisible(step_ && step_->property("ShowBreakdown").toBool());
    infoColumn->addWidget(breakdown);
    column->addWidget(info);
    return card;
}

// Serves two kinds of watched objects: the scroller's viewport, whose resize leads to Relayout,
// and the cards, recognised by their "item" property. Neither event is consumed; the base class
// returns false, so normal handling goes on afterwards.
bool CompareView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroller_->viewport() && event->type() == QEvent::Resize) {
        Relayout();
    } else if (event->type() == QEvent::MouseButtonPress && watched->property("item").isValid()) {
        // A press the zoom view did not take (score area, chips, other buttons).
        OnCardPressed(watched->property("item").value<QObject*>());
    }
    return QWidget::eventFilter(watched, event);
}

void CompareView::OnCardPressed(QObject* frame) {
    if (auto* compare = qobject_cast<app::vm::CompareVM*>(step_.data()))
        compare->Select(qobject_cast<app::vm::FrameVM*>(frame));
}

void CompareView::Relayout() {
    // A resize can arrive after the step has been destroyed; there is then nothing to count and
    // nowhere to store the width.
    if (!step_ || !scroller_) return;
    const auto n = static_cast<int>(ObjectsOf(step_->property("Frames")).size());
    // The result goes to the step and not straight to the cards; the CardWidth binding of the
    // constructor applies it, and cards built later read the same property.
    step_->setProperty("CardWidth", CardWidthFor(n, scroller_->width(), scroller_->height()));
}

double CompareView::CardWidthFor(int n, double w, double h) {
    // An empty list counts as one card, which also keeps the division below from dividing by zero.
    n = std::max(1, n);
    // 36 covers the row's side margins of 16 each and 4 spare pixels for rounding; 12 is the gap
    // between cards. For three cards in 1166 × 700 this gives (1166 − 36 − 24) / 3 = 368.67.
    const double fit = (w - 36 - 12.0 * (n - 1)) / n;
    // 28 is the row's top and bottom margin, 14 each. At a height of 700 the cap is 0.62 × 672 =
    // 416.64, so a single card in a width of 1166 gets 416.64 instead of 1130. Eight cards would
    // fit at 130.75 each and are raised to 200, which makes the row scroll.
    const double cap = std::max(260.0, 0.62 * (h - 28));
    return std::clamp(fit, 200.0, cap);  // cap is at least 260
}

QList<SyncZoomView*> CompareView::Viewers() const {
    // The search goes through all descendants and includes hidden ones, which is why
    // SelectedViewer checks visibility itself.
    return cards_->findChildren<SyncZoomView*>();
}

SyncZoomView* CompareView::SelectedViewer() const {
    if (!step_) return nullptr;
    QObject* selected = step_->property("Selected").value<QObject*>();
    if (!selected) return nullptr;
    for (SyncZoomView* view : Viewers()) {
        // Frames are compared by pointer. isVisibleTo looks only at what was hidden between the
        // view and cards_, so the answer is right even while the window itself is not on screen.
        if (view->Item() == selected && view->isVisibleTo(cards_)) return view;  // not a card on its way out
    }
    return nullptr;
}

}  // namespace velmaro::ui
