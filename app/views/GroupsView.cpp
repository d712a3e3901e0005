/*
 * Builds the grouping step's page and turns mouse work on its thumbnails into changes of the
 * view-model. Rows and thumbnails carry their view-model object in the dynamic property "item", so
 * finding a widget under the pointer also finds its data. A press on a thumbnail arrives through
 * the event filter, which notes the frame and grabs the mouse; the view's own move and release
 * handlers then follow it in view coordinates. The release either hands the frame to the row under
 * the pointer or flips its pick.
 */
#include "app/views/GroupsView.h"
#include "app/controls/BoundWidgets.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>

#include "app/controls/Binding.h"
#include "app/controls/Classes.h"
#include "app/controls/FlowLayout.h"
#include "app/controls/ItemsHost.h"
#include "app/controls/Painted.h"
#include "app/controls/Ui.h"
#include "app/viewmodels/GroupsViewModel.h"
#include "app/views/ViewKit.h"

namespace velmaro::ui {
namespace {

// Put back after a drag or click; the text before the first one is whatever DragHint holds.
const char* const DefaultHint =
    "yüz benzerliği + çekim sırasına göre gruplandı · yanlışsa kareyi başka satıra sürükleyin, satırları "
    "birleştirin ya da bölün";

// Rows are recognised by this tag.
bool IsRow(const QObject* object) {
    return object->property("tag").toString() == QStringLiteral("row");
}

// A wrapping panel of one widget per item of the list property.
QWidget* FlowOf(QObject* source, const char* list, std::function<QWidget*(QObject*)> make) {
    auto* host = new QWidget;
    auto* flow = new FlowLayout(host);
    Bind(source, list, host, [flow, make](const QVariant& value) {
        while (QLayoutItem* old = flow->takeAt(0)) {
            if (QWidget* widget = old->widget()) {
                // deleteLater leaves the old widget alive until control is back in the event loop,
                // so it is hidden first to keep it from showing among the new ones.
                widget->hide();
                widget->deleteLater();
            }
            delete old;
        }
        for (QObject* item : ObjectsOf(value))
            flow->addWidget(make(item));
    });
    return host;
}

}  // namespace

GroupsView::GroupsView(QObject* viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), step_(ChildOf(viewModel, "Groups")) {
    setObjectName(QStringLiteral("Groups"));
    // The page colour of the window, also when the view is shown on its own.
    SetClasses(this, QStringLiteral("window"));
    setAttribute(Qt::WA_StyledBackground);
    QVBoxLayout* column = Column(this, 0);

    QFrame* top = Box(QStringLiteral("bar ruleB"));
    QHBoxLayout* topRow = RowOf(top, 12, {16, 10, 16, 10});
    auto* texts = new QWidget;
    QVBoxLayout* textColumn = Column(texts, 2);
    textColumn->addWidget(BoundText(step_, "GroupsTitle", QStringLiteral("h")));
    textColumn->addWidget(BoundText(step_, "DragHint", QStringLiteral("cap"), true));
    topRow->addWidget(texts, 1);
    topRow->addWidget(
        Ui::B(
            QStringLiteral("Hepsi tek kişi"), [this] { Execute(step_, "AllOnePerson"); }, QStringLiteral("sm")),
        0, Qt::AlignVCenter);
    column->addWidget(top);

    auto* scroller = new QScrollArea;
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    auto* rows = new QWidget;
    QVBoxLayout* rowColumn = Column(rows, 10, {16, 12, 16, 12});
    auto* persons = new ItemsHost(QBoxLayout::TopToBottom, 10, [this](QObject* person) { return BuildRow(person); });
    persons->setObjectName(QStringLiteral("PersonRows"));
    persons->BindTo(step_, "Persons");
    rowColumn->addWidget(persons);
    // Added once outside the bound host, so it stays below the persons however their list changes,
    // and Rows() lists it last.
    rowColumn->addWidget(BuildNotPersonRow());
    rowColumn->addStretch(1);
    scroller->setWidget(rows);
    column->addWidget(scroller, 1);

    QFrame* bottom = Box(QStringLiteral("bar ruleT"));
    bottom->setFixedHeight(64);
    QHBoxLayout* bottomRow = RowOf(bottom, 12, {16, 0, 16, 0});
    auto* notes = new QWidget;
    QVBoxLayout* noteColumn = Column(notes, 2);
    noteColumn->addWidget(
        Ui::T(QStringLiteral("Kişi kişi: her biri için karşılaştır → paket → bas"), {}, std::nullopt, 600));
    noteColumn->addWidget(Ui::T(
        QStringLiteral("Tek fiş: aile iş numarası, alt işler -1 -2 -3. Kesikli sarı çerçeve = gruplama güveni düşük."),
        QStringLiteral("cap")));
    bottomRow->addWidget(notes, 1, Qt::AlignVCenter);
    bottomRow->addWidget(Ui::B(
                             QStringLiteral("Kişi kişi ilerle"), [this] { Execute(viewModel_, "Next"); },
                             QStringLiteral("primary"), QStringLiteral("Enter")),
                         0, Qt::AlignVCenter);
    column->addWidget(bottom);
}

// The tag lets Rows() find the row, and the item tells the release handler which person a dropped
// frame goes to.
QWidget* GroupsView::BuildRow(QObject* person) {
    QFrame* row = Box(QStringLiteral("panel row"));
    row->setProperty("tag", QStringLiteral("row"));
    row->setProperty("item", QVariant::fromValue(person));
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setHorizontalSpacing(12);

    auto* head = new QWidget;
    head->setFixedWidth(190);
    QVBoxLayout* headColumn = Column(head, 6);
    auto* title = new QWidget;
    QHBoxLayout* titleRow = RowOf(title, 8);
    QFrame* badge = Box(QStringLiteral("badge"));
    badge->setFixedSize(26, 26);
    QLabel* number = BoundText(person, "Index");
    number->setAlignment(Qt::AlignCenter);
    Column(badge, 0)->addWidget(number);
    titleRow->addWidget(badge);
    titleRow->addWidget(BoundText(person, "Label", QStringLiteral("h")), 1);
    headColumn->addWidget(title);
    auto* name = new QLineEdit;
    name->setPlaceholderText(QStringLiteral("ad (isteğe bağlı)"));
    name->setStyleSheet(QStringLiteral("font-size:13px;"));
    // setText moves the cursor to the end, so an unchanged text is left alone; otherwise typing in
    // the middle of a name would lose its place when the property reports back.
    Bind(person, "Name", name, [name](const QVariant& value) {
        if (name->text() != value.toString()) name->setText(value.toString());
    });
    // textEdited fires for the user's typing only, not for setText, so the binding above does not
    // write back to the person. With person as context the connection ends with it.
    connect(name, &QLineEdit::textEdited, person, [person](const QString& text) { person->setProperty("Name", text); });
    headColumn->addWidget(name);
    headColumn->addWidget(BoundText(person, "Info", QStringLiteral("cap"), true));
    headColumn->addStretch(1);
    grid->addWidget(head, 0, 0, Qt::AlignTop);

    grid->addWidget(FlowOf(person, "Frames", [this](QObject* frame) { return Thumb(frame, false); }), 0, 1);
    grid->setColumnStretch(1, 1);

    auto* buttons = new QWidget;
    QVBoxLayout* buttonColumn = Column(buttons, 6);
    // Makes the click handler for one command of this row. The command is looked up by name at the
    // click, not now, and receives the person as its parameter; when the step or the command is
    // missing, the click does nothing.
    const auto command = [this, person](const char* name) {
        return [this, person, name] {
            if (auto* command = step_ ? step_->property(name).value<QObject*>() : nullptr)
                QMetaObject::invokeMethod(command, "execute", Q_ARG(QVariant, QVariant::fromValue(person)));
        };
    };
    buttonColumn->addWidget(Ui::B(QStringLiteral("Böl…"), command("SplitPickedCommand"), QStringLiteral("sm")));
    buttonColumn->addWidget(Ui::B(QStringLiteral("Birleştir ↓"), command("MergeDownCommand"), QStringLiteral("sm")));
    buttonColumn->addWidget(
        Ui::B(QStringLiteral("Kişi değil"), command("MarkNotPersonCommand"), QStringLiteral("sm quiet")));
    grid->addWidget(buttons, 0, 2, Qt::AlignTop);
    return row;
}

// The group is read once here, unlike the persons, whose rows follow their list. Storing it as
// item lets a drop on this row take the same path as a drop on a person.
QWidget* GroupsView::BuildNotPersonRow() {
    QObject* group = step_ ? step_->property("NotPerson").value<QObject*>() : nullptr;
    QFrame* row = Box(QStringLiteral("panel row alt"));
    row->setObjectName(QStringLiteral("NotPersonRow"));
    row->setProperty("tag", QStringLiteral("row"));
    row->setProperty("item", QVariant::fromValue(group));
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setHorizontalSpacing(12);
    auto* head = new QWidget;
    head->setFixedWidth(190);
    QVBoxLayout* headColumn = Column(head, 4);
    headColumn->addWidget(Ui::T(QStringLiteral("Kişi değil"), QStringLiteral("h")));
    headColumn->addWidget(Ui::T(QStringLiteral("test çekimi, boş fon, nesne — baskıya girmez"), QStringLiteral("cap"),
                                std::nullopt, std::nullopt, true));
    headColumn->addStretch(1);
    grid->addWidget(head, 0, 0, Qt::AlignTop);
    grid->addWidget(FlowOf(group, "Frames", [this](QObject* frame) { return Thumb(frame, true); }), 0, 1);
    grid->setColumnStretch(1, 1);
    return row;
}

// A large thumbnail is 92 wide, with a photo 110 high and a caption; a small one is 72 wide, with
// a photo 88 high and nothing else.
QWidget* GroupsView::Thumb(QObject* frame, bool small) {
    auto* holder = new QWidget;  // the thumbnail with its right and bottom margin
    holder->setObjectName(QStringLiteral("ThumbHolder"));
    QHBoxLayout* holderRow = RowOf(holder, 0, {0, 0, 8, 8});
    QFrame* thumb = Box(QStringLiteral("thumb"));
    thumb->setProperty("item", QVariant::fromValue(frame));
    thumb->setFixedWidth(small ? 72 : 92);
    thumb->setCursor(Qt::PointingHandCursor);
    holderRow->addWidget(thumb);
    QVBoxLayout* column = Column(thumb, 0, {1, 1, 1, 1});
    auto* photo = new PhotoBox(PhotoBox::Mode::Fill);
    photo->setFixedHeight(small ? 88 : 110);
    photo->SetRadii(5, small ? 5 : 0);
    // Presses pass through the photo to thumb, the widget that holds the item and the event
    // filter.
    photo->setAttribute(Qt::WA_TransparentForMouseEvents);
    Bind(frame, "Thumb", photo, [photo](const QVariant& value) { photo->SetImage(value.value<QImage>()); });
    // A frame with a face shows the face, also when the photo is full length.
    Bind(frame, "FaceFocus", photo, [photo](const QVariant& share) {
        photo->SetFocus(share.isValid() ? std::optional(share.toPointF()) : std::nullopt);
    });
    column->addWidget(photo);
    if (!small) {
        auto* caption = new QWidget;
        QHBoxLayout* captionRow = RowOf(caption, 4, {6, 3, 6, 3});
        ElidedLabel* name = BoundElided(frame, "Name", QStringLiteral("cap"));
        name->setStyleSheet(QStringLiteral("font-size:11px;"));
        captionRow->addWidget(name, 1);
        auto* score = new LevelLabel(QStringLiteral("font-size:12px; font-weight:600;"));
        SetClasses(score, QStringLiteral("num"));
        Bind(frame, "ScoreText", score, [score](const QVariant& value) { score->setText(value.toString()); });
        Bind(frame, "Level", score, [score](const QVariant& value) { score->SetLevel(value.toString()); });
        captionRow->addWidget(score);
        column->addWidget(caption);
        BindClass(thumb, frame, "LowConfidence", QStringLiteral("low"));
        BindClass(thumb, frame, "IsPicked", QStringLiteral("picked"));
    }
    thumb->installEventFilter(this);
    return holder;
}

// isHidden tells the row's own state, not whether it is on screen: a row scrolled out of sight
// still counts.
QList<QWidget*> GroupsView::Rows() const {
    QList<QWidget*> rows;
    for (QWidget* widget : findChildren<QWidget*>()) {
        if (IsRow(widget) && !widget->isHidden()) rows << widget;
    }
    return rows;
}

QWidget* GroupsView::RowAt(QPointF p) const {
    for (QWidget* row : Rows()) {
        // mapTo takes the scroll position into account, since scrolling moves the rows inside the
        // view. A row at y 70 with height 150 holds y 70 to 220; a point in the gap below it
        // yields nullptr.
        const QPoint topLeft = row->mapTo(this, QPoint(0, 0));
        if (p.x() >= topLeft.x() && p.x() <= topLeft.x() + row->width() && p.y() >= topLeft.y() &&
            p.y() <= topLeft.y() + row->height())
            return row;
    }
    return nullptr;
}

// Installed on the thumbnails, so watched is one of them and the cast holds. Returning true ends
// the press here; other events pass on.
bool GroupsView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        auto* thumb = static_cast<QWidget*>(watched);
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The position is mapped to the view because the later moves are reported in view
        // coordinates and compared with it.
        OnThumbPressed(thumb, thumb->mapTo(this, mouse->position()));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void GroupsView::OnThumbPressed(QWidget* thumb, QPointF viewPoint) {
    QObject* frame = thumb->property("item").value<QObject*>();
    if (!frame) return;
    dragged_ = frame;
    press_ = viewPoint;
    dragging_ = false;
    // From here the moves and the release go straight to the view, also when the pointer leaves
    // the thumbnail.
    grabMouse();
}

void GroupsView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragged_) return;
    const QPointF p = event->position();
    // Horizontal and vertical distance are added: from (100, 100), the point (104, 102) gives 6
    // and is still a click, (104, 103) gives 7 and starts the drag. Once started it stays a drag,
    // even if the pointer comes back.
    if (!dragging_ && std::abs(p.x() - press_.x()) + std::abs(p.y() - press_.y()) > DragThreshold) {
        dragging_ = true;
        setCursor(Qt::DragMoveCursor);
    }
    if (!dragging_) return;
    QWidget* target = RowAt(p);
    // All rows are set, not just the target, so the row the pointer has left loses its mark.
    for (QWidget* row : Rows())
        SetClass(row, QStringLiteral("drop"), row == target);
    const QString name = dragged_->property("Name").toString();
    auto* group = target ? target->property("item").value<QObject*>() : nullptr;
    if (group) {
        const QString label = group->property("IsNotPerson").toBool() ? QStringLiteral("Kişi değil")
                                                                      : group->property("Label").toString();
        SetHint(QStringLiteral("Sürükleniyor: ") + name + QStringLiteral(" → ") + label +
                QStringLiteral(" satırına bırakın"));
    } else {
        SetHint(QStringLiteral("Sürükleniyor: ") + name);
    }
}

// Ends the press as a drop or a click. The grab, the cursor and the row marks are undone before
// the step is checked, so they are cleared even when there is no GroupsVM to change.
void GroupsView::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (!dragged_) return;
    releaseMouse();
    unsetCursor();
    for (QWidget* row : Rows())
        SetClass(row, QStringLiteral("drop"), false);
    // The member is cleared before the view-model is changed; the local QPointer carries the frame
    // on and reads null if the object is destroyed.
    QPointer<QObject> frame = dragged_;
    dragged_ = nullptr;
    auto* groups = qobject_cast<app::vm::GroupsVM*>(step_.data());
    if (!groups) return;
    if (dragging_) {
        QWidget* target = RowAt(event->position());
        // A release between rows, or over a row without a PersonVM, leaves group null and the
        // frame stays where it was.
        auto* group = target ? qobject_cast<app::vm::PersonVM*>(target->property("item").value<QObject*>()) : nullptr;
        if (group) groups->MoveFrame(qobject_cast<app::vm::FrameVM*>(frame.data()), group);
    } else if (frame) {
        // A press that never became a drag flips the pick, so a second click takes it back.
        frame->setProperty("IsPicked", !frame->property("IsPicked").toBool());
    }
    SetHint(QString::fromUtf8(DefaultHint));
}

void GroupsView::SetHint(const QString& text) {
    if (step_) step_->setProperty("DragHint", text);
}

}  // namespace velmaro::ui
