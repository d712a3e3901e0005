/*
 * Builds the review screen: a top bar, an editing canvas beside a result picture, a tabbed tool
 * panel and a bottom bar. Shared state sits in the object that the view model returns as "Review";
 * widgets show its properties by name, and sliders, check boxes, radios and tabs write their
 * changes back to it. Canvas gestures take another path and become calls on the MainViewModel,
 * while most buttons run a named command through Execute. The constructor has to build the canvas
 * before it connects the canvas signals. Property and command names are plain strings, so a
 * renamed one is not caught at compile time.
 */
#include "app/views/ReviewView.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/controls/Binding.h"
#include "app/controls/BoundWidgets.h"
#include "app/controls/Classes.h"
#include "app/controls/DoubleSlider.h"
#include "app/controls/EditCanvas.h"
#include "app/controls/ItemsHost.h"
#include "app/controls/Ui.h"
#include "app/viewmodels/MainViewModel.h"
#include "app/views/ViewKit.h"

namespace velmaro::ui {
namespace {

// A button of a text and a key cap, 6 apart.
QPushButton* KeyButton(const QString& text, std::function<void()> action, const QString& classes, const QString& key,
                       int spacing = 6) {
    QPushButton* button = Ui::B(text, std::move(action), classes, key);
    // The cast is unchecked, so the button from B must carry a horizontal box layout here. Setting
    // the spacing afterwards lets one caller ask for 8 while the others keep 6.
    static_cast<QHBoxLayout*>(button->layout())->setSpacing(spacing);
    return button;
}

// Shared by the hint texts of the tabs and the action bar. The label is returned unparented, so
// callers can still set margins or a maximum width before adding it to a layout.
QLabel* Note(const QString& text) {
    return Ui::T(text, QStringLiteral("cap"), std::nullopt, std::nullopt, true);
}

// A slider bound both ways to a number of the review object.
DoubleSlider* Slider(QObject* review, const char* property, double minimum, double maximum, double smallStep,
                     double largeStep, const char* maximumProperty = nullptr) {
    // The property name doubles as the object name, so the slider can be found by the name of the
    // value it edits.
    auto* slider = new DoubleSlider(minimum, maximum, smallStep, largeStep);
    slider->setObjectName(QString::fromLatin1(property));
    // With a maximum property the limit follows the review object; until a valid value arrives,
    // the maximum given to the constructor stays. Sharpen, for example, starts with 2.5 and then
    // takes whatever SharpenMax holds.
    if (maximumProperty) {
        Bind(review, maximumProperty, slider, [slider](const QVariant& value) {
            if (value.isValid()) slider->SetMaximum(value.toDouble());
        });
    }
    // An invalid variant, as from a missing property, leaves the slider where it is instead of
    // moving it to 0.
    Bind(review, property, slider, [slider](const QVariant& value) {
        if (value.isValid()) slider->SetValue(value.toDouble());
    });
    // The slider may outlive the review object. The guarded pointer then turns null and a change
    // is dropped instead of being written to freed memory.
    QPointer<QObject> target(review);
    // The lambda keeps the property pointer and not a copy of its text, so callers must pass a
    // string that lives as long as the slider; the callers here pass literals. Using the slider as
    // context ends the connection with it.
    QObject::connect(slider, &DoubleSlider::ValueChanged, slider, [target, property](double value) {
        if (target) target->setProperty(property, value);
    });
    return slider;
}

// A label with its value text at the right, and the slider on the next line.
QWidget* LabelledSlider(QObject* review, const QString& label, const char* valueText, DoubleSlider* slider) {
    // Host and head start without a parent and get one when they are added to a layout. Passing
    // null for valueText leaves out the value label, which the brush feather slider uses; the
    // slider itself must not be null.
    auto* host = new QWidget;
    QVBoxLayout* column = Column(host, 4, {});
    auto* head = new QWidget;
    QHBoxLayout* row = RowOf(head, 8);
    // The stretch of 1 gives the label the spare width, which pushes the value text to the right
    // edge.
    row->addWidget(Ui::T(label), 1);
    if (valueText) row->addWidget(BoundText(review, valueText, QStringLiteral("cap num")));
    column->addWidget(head);
    column->addWidget(slider);
    return host;
}

// One compliance row: the icon in its level's colour, the title and the detail.
QWidget* CheckRow(QObject* item) {
    // The item's properties are read once and not bound, so a later change to the same item does
    // not reach a row that already exists; the row has to be built again.
    auto* row = new QWidget;
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(0, 4, 0, 4);
    grid->setHorizontalSpacing(0);
    // A fixed minimum of 22 for the icon column lets titles line up from row to row, even where
    // icons differ in width or are empty.
    grid->setColumnMinimumWidth(0, 22);
    grid->setColumnStretch(1, 1);
    QLabel* icon = Ui::T(item->property("Icon").toString());
    icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ColorByLevel(icon, item->property("Brush").toString());
    grid->addWidget(icon, 0, 0, Qt::AlignTop);
    auto* texts = new QWidget;
    QVBoxLayout* column = Column(texts, 1, {});
    column->addWidget(Ui::T(item->property("Title").toString(), {}, 13, 500, true));
    column->addWidget(
        Ui::T(item->property("Detail").toString(), QStringLiteral("cap"), std::nullopt, std::nullopt, true));
    grid->addWidget(texts, 0, 1);
    return row;
}

}  // namespace

// Order matters here: BuildWorkArea creates canvas_, which the connections below use, and
// BuildTools creates tabs_. The middle row takes the spare height between the two bars, and within
// it the work area takes the spare width beside the tools.
ReviewView::ReviewView(QObject* viewModel, QWidget* parent) : QWidget(parent), viewModel_(viewModel) {
    setObjectName(QStringLiteral("Review"));
    QVBoxLayout* column = Column(this, 0, {});
    column->addWidget(BuildTopBar());
    auto* middle = new QWidget;
    QHBoxLayout* row = RowOf(middle, 0);
    row->addWidget(BuildWorkArea(), 1);
    row->addWidget(BuildTools());
    column->addWidget(middle, 1);
    column->addWidget(BuildActionBar());

    // The workflow is looked up again on each signal instead of being captured. A gesture made
    // while there is no MainViewModel is therefore ignored, and the canvas needs no knowledge of
    // the view model.
    connect(canvas_, &EditCanvas::StrokeCompleted, this,
            [this](const std::vector<float>& points, double radius, bool add) {
                if (app::vm::MainViewModel* workflow = Workflow()) workflow->AddStroke(points, radius, add);
            });
    connect(canvas_, &EditCanvas::SpotClicked, this, [this](double x, double y) {
        if (app::vm::MainViewModel* workflow = Workflow()) workflow->AddSpot(x, y);
    });
    connect(canvas_, &EditCanvas::GuideMoved, this, [this](const QString& name, double y) {
        if (app::vm::MainViewModel* workflow = Workflow()) workflow->MoveGuide(name, y);
    });
}

// Gives null both for a missing view model and for one of another class, so callers must test the
// result. The rest of the view needs just a QObject with the right properties.
app::vm::MainViewModel* ReviewView::Workflow() const {
    return qobject_cast<app::vm::MainViewModel*>(viewModel_.data());
}

// Null when there is no view model or when its property holds no QObject pointer. The builders
// call this while the view is being constructed and bind to the object they get then, whereas
// SetTab asks again on each call.
QObject* ReviewView::Review() const {
    return viewModel_ ? viewModel_->property("Review").value<QObject*>() : nullptr;
}

// Changes the review object's TabIndex and leaves tabs_ alone; the binding in BuildTools moves the
// tab widget. Nothing happens unless the view model is a MainViewModel, even if it has a Review
// property.
void ReviewView::SetTab(int tab) {
    if (!Workflow()) return;
    if (QObject* review = Review()) review->setProperty("TabIndex", tab);
}

void ReviewView::OnBrushTab() {
    // Index 2 is the mask tab, counted from 0 in the order of the addTab calls in BuildTools.
    // Moving a tab there means changing this number too.
    SetTab(2);
}

void ReviewView::OnGuideTab() {
    // Index 4 is the guides tab, the last one added in BuildTools; it depends on that order in the
    // same way.
    SetTab(4);
}

QWidget* ReviewView::BuildTopBar() {
    QObject* review = Review();
    auto* bar = new QFrame;
    SetClasses(bar, QStringLiteral("bar ruleB"));
    bar->setMinimumHeight(44);
    QHBoxLayout* row = RowOf(bar, 12, {16, 6, 16, 6});
    QLabel* title = BoundText(review, "Title");
    title->setStyleSheet(QStringLiteral("font-weight:600;"));
    row->addWidget(title, 0, Qt::AlignVCenter);
    // The summary gives way to the buttons in a narrow window.
    row->addWidget(BoundElided(review, "Summary", QStringLiteral("cap"), 520), 0, Qt::AlignVCenter);
    // The stretch takes up the spare width, which keeps the action buttons at the right edge
    // however short the title and summary are.
    row->addStretch(1);

    auto* actions = new QWidget;
    QHBoxLayout* right = RowOf(actions, 6);
    QLabel* busy = BoundText(review, "BusyText", QStringLiteral("cap"));
    busy->setObjectName(QStringLiteral("BusyText"));
    busy->setContentsMargins(0, 0, 8, 0);
    right->addWidget(busy, 0, Qt::AlignVCenter);
    right->addWidget(KeyButton(
        QStringLiteral("Maske fırçası"), [this] { OnBrushTab(); }, QStringLiteral("sm quiet"), QStringLiteral("B")));
    right->addWidget(KeyButton(
        QStringLiteral("Kılavuzlar"), [this] { OnGuideTab(); }, QStringLiteral("sm quiet"), QStringLiteral("G")));
    // The modifier name is read once, while the bar is built. A view model without "Mod" gives an
    // invalid variant and the cap reads "Ctrl+Z"; a value of "Cmd" would make it "Cmd+Z".
    const QVariant mod = viewModel_ ? viewModel_->property("Mod") : QVariant();
    QPushButton* undo = KeyButton(
        QStringLiteral("Geri al"), [this] { Execute(viewModel_, "UndoEdit"); }, QStringLiteral("sm"),
        (mod.isValid() ? mod.toString() : QStringLiteral("Ctrl")) + QStringLiteral("+Z"));
    undo->setObjectName(QStringLiteral("Undo"));
    // The button follows CanUndo of the review object, while the click runs UndoEdit on the view
    // model, so the two objects have to agree on when there is an edit to undo.
    BindEnabled(undo, review, "CanUndo");
    right->addWidget(undo);
    QPushButton* reset = Ui::B(
        QStringLiteral("Otomatiğe dön"), [this] { Execute(viewModel_, "ResetEdits"); }, QStringLiteral("sm quiet"));
    right->addWidget(reset);
    row->addWidget(actions, 0, Qt::AlignVCenter);
    return bar;
}

QWidget* ReviewView::BuildActionBar() {
    QObject* review = Review();
    auto* bar = new QFrame;
    SetClasses(bar, QStringLiteral("bar ruleT"));
    bar->setFixedHeight(64);
    QHBoxLayout* row = RowOf(bar, 8, {16, 0, 16, 0});
    auto* texts = new QWidget;
    QVBoxLayout* column = Column(texts, 2, {});
    QLabel* history = BoundText(review, "HistoryText", QStringLiteral("cap"));
    history->setMaximumWidth(760);
    column->addWidget(history);
    QLabel* note = Note(QStringLiteral("Biyometrik üründe gölge yazılımla giderilmez; sarı uyarı operatör kararına "
                                       "bırakılır. Çıktıda yüz özelliği sentezi yapılmaz."));
    note->setMaximumWidth(760);
    column->addWidget(note);
    // The texts get the stretch, so the two buttons keep their own width at the right while the
    // history and the note share the rest, up to 760 px each.
    row->addWidget(texts, 1, Qt::AlignVCenter);
    row->addWidget(KeyButton(
                       QStringLiteral("Geri"), [this] { Execute(viewModel_, "Back"); }, {}, QStringLiteral("Esc")),
                   0, Qt::AlignVCenter);
    QPushButton* next = KeyButton(
        QStringLiteral("Baskıya geç"), [this] { Execute(viewModel_, "Next"); }, QStringLiteral("primary"),
        QStringLiteral("Enter"), 8);
    next->setObjectName(QStringLiteral("ToPrint"));
    // PrintAllowed decides whether the user can go on from this button. The click handler makes no
    // check of its own and relies on the disabled state.
    BindEnabled(next, review, "PrintAllowed");
    row->addWidget(next, 0, Qt::AlignVCenter);
    return bar;
}

QWidget* ReviewView::BuildWorkArea() {
    QObject* review = Review();
    auto* area = new QFrame;
    SetClasses(area, QStringLiteral("canvasArea"));
    auto* grid = new QGridLayout(area);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // Equal stretch factors share the spare width evenly between the canvas and the result
    // picture.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    auto* left = new QWidget;
    QVBoxLayout* leftColumn = Column(left, 6, {16, 16, 16, 16});
    // The canvas must exist before the bindings below, which take it as their receiver and whose
    // lambdas reach it through the member canvas_.
    canvas_ = new EditCanvas;
    canvas_->setObjectName(QStringLiteral("Canvas"));
    Bind(review, "MasterPreview", canvas_, [this](const QVariant& v) { canvas_->SetSource(v.value<QImage>()); });
    Bind(review, "MasterWidth", canvas_, [this](const QVariant& v) {
        if (v.isValid()) canvas_->SetMasterWidth(v.toDouble());
    });
    // The number is cast straight to EditMode, so the property must hold a value of that enum. An
    // invalid variant converts to 0 and selects the mode with that value.
    Bind(review, "Mode", canvas_,
         [this](const QVariant& v) { canvas_->SetMode(static_cast<app::EditMode>(v.toInt())); });
    // The size slider in MaskTab edits this same property, so the slider and the canvas brush
    // share one radius through the review object without knowing each other.
    Bind(review, "BrushRadius", canvas_, [this](const QVariant& v) {
        if (v.isValid()) canvas_->SetBrushRadius(v.toDouble());
    });
    Bind(review, "BrushAdd", canvas_, [this](const QVariant& v) { canvas_->SetBrushAdd(v.toBool()); });
    // For the guide lines an invalid value carries meaning: it is passed on as NotSet, so a guide
    // can be cleared. The width and radius bindings above differ, as they skip invalid values and
    // keep the last one.
    Bind(review, "CrownY", canvas_,
         [this](const QVariant& v) { canvas_->SetCrownY(v.isValid() ? v.toDouble() : EditCanvas::NotSet); });
    Bind(review, "ChinY", canvas_,
         [this](const QVariant& v) { canvas_->SetChinY(v.isValid() ? v.toDouble() : EditCanvas::NotSet); });
    Bind(review, "EyeY", canvas_,
         [this](const QVariant& v) { canvas_->SetEyeY(v.isValid() ? v.toDouble() : EditCanvas::NotSet); });
    leftColumn->addWidget(canvas_, 1);
    QLabel* leftCaption = Ui::T(QStringLiteral("Ana kopya · fırça, leke ve kılavuzlar burada"), QStringLiteral("cap"));
    leftCaption->setAlignment(Qt::AlignCenter);
    leftColumn->addWidget(leftCaption);
    grid->addWidget(left, 0, 0);

    auto* right = new QWidget;
    QVBoxLayout* rightColumn = Column(right, 6, {16, 16, 16, 16});
    // This side only shows an image; no signal of it is connected, so editing happens on the left
    // canvas alone.
    auto* after = new PictureBox(ThemeKey::Guide);
    after->setObjectName(QStringLiteral("After"));
    Bind(review, "After", after, [after](const QVariant& v) { after->SetImage(v.value<QImage>()); });
    rightColumn->addWidget(after, 1);
    QLabel* rightCaption = Ui::T(QStringLiteral("Sonra · ölçü çerçevesi, zemin, rötuş"), QStringLiteral("cap"));
    rightCaption->setAlignment(Qt::AlignCenter);
    rightColumn->addWidget(rightCaption);
    grid->addWidget(right, 0, 1);
    return area;
}

QWidget* ReviewView::BuildTools() {
    QObject* review = Review();
    auto* panel = new QFrame;
    SetClasses(panel, QStringLiteral("bar ruleL"));
    panel->setFixedWidth(360);
    // The left margin of 1 keeps the tab widget off the panel's left edge and leaves it 359 of the
    // 360 px.
    QVBoxLayout* column = Column(panel, 0, {1, 0, 0, 0});
    tabs_ = new QTabWidget;
    tabs_->setObjectName(QStringLiteral("ReviewTabs"));
    tabs_->setDocumentMode(true);
    // Tabs keep the width of their own text instead of being stretched to fill the bar.
    tabs_->tabBar()->setExpanding(false);
    tabs_->tabBar()->setDrawBase(false);
    // The five tabs and the compliance chip fill the 360 px panel to the last
    // pixel; scroll arrows would hide a tab for want of one.
    tabs_->tabBar()->setUsesScrollButtons(false);
    // The order of these calls fixes the tab numbers 0 to 4. TabIndex, OnBrushTab with 2,
    // OnGuideTab with 4 and the chip on tab 0 depend on it, so a new tab is least disruptive at
    // the end.
    tabs_->addTab(ChecksTab(), QStringLiteral("Uyum"));
    tabs_->addTab(LightTab(), QStringLiteral("Işık"));
    tabs_->addTab(MaskTab(), QStringLiteral("Maske"));
    tabs_->addTab(RetouchTab(), QStringLiteral("Rötuş"));
    tabs_->addTab(GuidesTab(), QStringLiteral("Kılavuz"));

    QFrame* chip = Ui::Gate({}, {});
    chip->setObjectName(QStringLiteral("OverallChip"));
    // The chip is created with empty texts, and its label is looked up so that the binding can
    // fill it in. The chip must contain a QLabel, because the lambda uses the pointer without a
    // test.
    auto* chipText = chip->findChild<QLabel*>();
    QTabBar* header = tabs_->tabBar();
    Bind(review, "OverallText", chipText, [chipText, chip, header](const QVariant& v) {
        chipText->setText(v.toString());
        // A tab bar sizes its tab buttons only while it lays out its tabs, which
        // setting a tab's text does; without it a longer text is cut.
        chip->adjustSize();
        header->setTabText(0, header->tabText(0));
    });
    // The property name is built from the class name: "green" gives "G" plus "reen" and so
    // "IsGreen". Each flag switches just its own class, so the review object has to keep the three
    // flags exclusive for the chip to show one colour.
    for (const char* level : {"green", "yellow", "red"}) {
        const QByteArray flag = QByteArray("Is") + QByteArray(level).left(1).toUpper() + QByteArray(level).mid(1);
        Bind(review, flag.constData(), chip,
             [chip, level](const QVariant& v) { SetClass(chip, QString::fromLatin1(level), v.toBool()); });
    }
    // The tab bar becomes the chip's parent and places it to the right of the first tab's text, so
    // the overall result stays in view whichever tab is open.
    header->setTabButton(0, QTabBar::RightSide, chip);

    // The blocker silences the tab widget's own currentChanged, so a value coming from the review
    // object is not written back to it. The inner tab bar is not blocked, so the page still
    // changes.
    Bind(review, "TabIndex", tabs_, [this](const QVariant& v) {
        const QSignalBlocker quiet(tabs_);
        tabs_->setCurrentIndex(v.toInt());
    });
    QPointer<QObject> target(review);
    // Connected after the tabs were added, because adding the first tab to an empty QTabWidget
    // emits currentChanged; an earlier connection would overwrite the stored TabIndex with 0
    // during building.
    connect(tabs_, &QTabWidget::currentChanged, this, [target](int index) {
        if (target) target->setProperty("TabIndex", index);
    });
    column->addWidget(tabs_);
    return panel;
}

QWidget* ReviewView::ChecksTab() {
    auto* content = new QWidget;
    QVBoxLayout* column = Column(content, 2, {12, 12, 12, 12});
    QLabel* heading = Ui::T(QStringLiteral("Uyum denetimi · NVİ / ICAO"), QStringLiteral("lbl"));
    heading->setContentsMargins(0, 0, 0, 6);
    column->addWidget(heading);
    // The host makes its rows by calling CheckRow for the entries of the review object's "Items",
    // so the list's content and order are decided there and not in this view.
    auto* rows = new ItemsHost(QBoxLayout::TopToBottom, 0, &CheckRow);
    rows->setObjectName(QStringLiteral("Checks"));
    rows->BindTo(Review(), "Items");
    column->addWidget(rows);
    column->addStretch(1);
    return Scrolled(content);
}

// Each slider pairs a number property with a second property holding its formatted text, so the
// view does no formatting. The first four ranges are symmetric around 0, the automatic result,
// which puts neutral in the middle of the track.
QWidget* ReviewView::LightTab() {
    QObject* review = Review();
    auto* content = new QWidget;
    QVBoxLayout* column = Column(content, 10, {12, 12, 12, 12});
    column->addWidget(Note(QStringLiteral("Otomatik beyaz dengesi ve pozlamaya göre göreli; 0 = otomatik sonuç.")));
    column->addWidget(LabelledSlider(review, QStringLiteral("Sıcaklık"), "TemperatureText",
                                     Slider(review, "Temperature", -1, 1, 0.05, 0.2)));
    column->addWidget(LabelledSlider(review, QStringLiteral("Ton (yeşil–macenta)"), "TintText",
                                     Slider(review, "Tint", -1, 1, 0.05, 0.2)));
    // From -1.5 to 1.5 this is 60 small steps of 0.05 or 12 large steps of 0.25. Contrast below
    // has a narrower range and a finer step: 50 steps of 0.02.
    column->addWidget(LabelledSlider(review, QStringLiteral("Pozlama"), "ExposureText",
                                     Slider(review, "Exposure", -1.5, 1.5, 0.05, 0.25)));
    column->addWidget(LabelledSlider(review, QStringLiteral("Kontrast"), "ContrastText",
                                     Slider(review, "Contrast", -0.5, 0.5, 0.02, 0.1)));

    auto* look = new QCheckBox(QStringLiteral("Stüdyo görünümü"));
    look->setObjectName(QStringLiteral("Look"));
    look->setStyleSheet(QStringLiteral("font-weight:600;"));
    // Blocking the signals stops setChecked from firing toggled, which would write the value just
    // received back into the review object.
    Bind(review, "Look", look, [look](const QVariant& v) {
        const QSignalBlocker quiet(look);
        look->setChecked(v.toBool());
    });
    QPointer<QObject> target(review);
    connect(look, &QCheckBox::toggled, look, [target](bool on) {
        if (target) target->setProperty("Look", on);
    });
    auto* lookHost = new QWidget;
    QVBoxLayout* lookColumn = Column(lookHost, 1, {});
    lookColumn->addWidget(look);
    QLabel* lookNote = Note(QStringLiteral("Yumuşak S-eğrisi, saç/giyside yerel kontrast, ciltte gölge doldurma"));
    // The left margin of 26 indents the note, so it reads as belonging to the check box above it.
    lookNote->setContentsMargins(26, 0, 0, 0);
    lookColumn->addWidget(lookNote);
    column->addWidget(lookHost);

    // Unlike the sliders above, this one starts at 0, so it can add sharpening but not go below
    // none. Its upper end can move with SharpenMax.
    column->addWidget(LabelledSlider(review, QStringLiteral("Göz/kaş/dudak netleştirme"), "SharpenText",
                                     Slider(review, "Sharpen", 0, 2.5, 0.05, 0.25, "SharpenMax")));
    column->addStretch(1);
    return Scrolled(content);
}

// Holds just the brush settings; the strokes are drawn on the canvas and reach the workflow
// through StrokeCompleted. The content is returned as it is, without the Scrolled wrapper that the
// checks, light and retouch tabs use.
QWidget* ReviewView::MaskTab() {
    QObject* review = Review();
    auto* content = new QWidget;
    QVBoxLayout* column = Column(content, 10, {12, 12, 12, 12});
    column->addWidget(
        Note(QStringLiteral("Soldaki ana kopyada sürükleyin. Sakla: zemine karışan yeri siler; Göster: "
                            "kesilen saçı/omzu geri getirir. Kenar yumuşak, her vuruş geri alınabilir.")));
    auto* radios = new QWidget;
    QHBoxLayout* row = RowOf(radios, 12);
    auto* hide = new QRadioButton(QStringLiteral("Sakla (sil)"));
    auto* show = new QRadioButton(QStringLiteral("Göster (ekle)"));
    hide->setObjectName(QStringLiteral("BrushHide"));
    show->setObjectName(QStringLiteral("BrushShow"));
    // The group makes the two radios exclusive. It is a child of the radios widget and is deleted
    // with it.
    auto* group = new QButtonGroup(radios);
    group->setObjectName(QStringLiteral("firca"));
    group->addButton(hide);
    group->addButton(show);
    row->addWidget(hide);
    row->addWidget(show);
    row->addStretch(1);
    // Both buttons are blocked because checking one unchecks the other, and either could emit
    // toggled. An invalid value counts as false and selects hide.
    Bind(review, "BrushAdd", radios, [hide, show](const QVariant& v) {
        const QSignalBlocker quietHide(hide), quietShow(show);
        (v.toBool() ? show : hide)->setChecked(true);
    });
    QPointer<QObject> target(review);
    // Listening to one button covers both directions: choosing hide unchecks show, which emits
    // toggled(false) and sets BrushAdd to false.
    connect(show, &QRadioButton::toggled, show, [target](bool on) {
        if (target) target->setProperty("BrushAdd", on);
    });
    column->addWidget(radios);
    column->addWidget(LabelledSlider(review, QStringLiteral("Boyut  [ ]"), "BrushText",
                                     Slider(review, "BrushRadius", 4, 160, 1, 10)));
    // Null leaves out the value text, so this slider shows its label alone.
    column->addWidget(LabelledSlider(review, QStringLiteral("Kenar yumuşaklığı"), nullptr,
                                     Slider(review, "BrushFeather", 0, 60, 1, 10)));
    column->addWidget(BoundText(review, "StrokeCount", QStringLiteral("cap"), false, QStringLiteral("{0} vuruş")));
    column->addStretch(1);
    return content;
}

QWidget* ReviewView::RetouchTab() {
    QObject* review = Review();
    auto* content = new QWidget;
    QVBoxLayout* column = Column(content, 10, {12, 12, 12, 12});
    column->addWidget(BoundText(review, "RetouchNote", QStringLiteral("cap"), true));
    // The button gets an empty action because its work is done by the toggled signal below; it
    // acts as a switch and not as a command.
    QPushButton* spot = Ui::B(QStringLiteral("Leke giderme (karede tıkla)"), {});
    spot->setObjectName(QStringLiteral("SpotMode"));
    spot->setCheckable(true);
    Bind(review, "SpotMode", spot, [spot](const QVariant& v) {
        const QSignalBlocker quiet(spot);
        spot->setChecked(v.toBool());
        // The "on" class is set from the property and not from the click, so the highlight follows
        // the mode held by the review object, also when something other than this button changes
        // it.
        SetClass(spot, QStringLiteral("on"), v.toBool());
    });
    QPointer<QObject> target(review);
    connect(spot, &QPushButton::toggled, spot, [target](bool on) {
        if (target) target->setProperty("SpotMode", on);
    });
    column->addWidget(spot, 0, Qt::AlignLeft);
    column->addWidget(BoundText(review, "SpotCount", QStringLiteral("cap"), true,
                                QStringLiteral("{0} leke · ben ve iz kimlik özelliğidir, giderilmez")));
    // SkinSmoothMax can replace the upper limit of 1, so the review object decides how much
    // smoothing the slider offers.
    column->addWidget(LabelledSlider(review, QStringLiteral("Cilt yumuşatma"), "SkinText",
                                     Slider(review, "SkinSmooth", 0, 1, 0.01, 0.05, "SkinSmoothMax")));
    auto* expressionTexts = new QWidget;
    QVBoxLayout* expressionColumn = Column(expressionTexts, 4, {});
    expressionColumn->addWidget(Ui::T(QStringLiteral("İfade (yalnız serbest ürünler)"), {}, std::nullopt, 600));
    expressionColumn->addWidget(Note(QStringLiteral("Göz açma / tebessüm yumuşatma sonraki dilimde; biyometrik "
                                                    "ürünlerde bu bölüm hiç görünmez.")));
    QFrame* expression = Ui::Panel(expressionTexts, QMargins(10, 8, 10, 8));
    expression->setObjectName(QStringLiteral("Expression"));
    // The panel is built in any case and just shown or hidden by ShowExpression, so the review
    // object can switch it without the tab being rebuilt. It holds texts and no controls.
    BindShown(expression, review, "ShowExpression");
    column->addWidget(expression);
    column->addStretch(1);
    return Scrolled(content);
}

// There are no sliders for the guides: the lines are dragged on the canvas, whose GuideMoved
// signal goes to MoveGuide. This tab explains that, shows HeadText and offers the way back.
QWidget* ReviewView::GuidesTab() {
    QObject* review = Review();
    auto* content = new QWidget;
    QVBoxLayout* column = Column(content, 10, {12, 12, 12, 12});
    column->addWidget(Note(QStringLiteral("Soldaki ana kopyada Tepe ve Çene çizgilerini sürükleyin (saç kabarıklığı, "
                                          "başörtüsü, sakal). Kırpım baş yüksekliğine göre yeniden yapılır.")));
    QLabel* head = BoundText(review, "HeadText", {}, true);
    head->setStyleSheet(QStringLiteral("font-weight:600;"));
    column->addWidget(head);
    // The command goes to the view model and not to the canvas. The lines move once CrownY, ChinY
    // or EyeY change in the review object and the canvas bindings pass them on.
    column->addWidget(Ui::B(QStringLiteral("Otomatik kılavuza dön"), [this] { Execute(viewModel_, "ResetGuides"); }), 0,
                      Qt::AlignLeft);
    column->addStretch(1);
    return content;
}

}  // namespace velmaro::ui
