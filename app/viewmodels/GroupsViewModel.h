#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include "app/viewmodels/Command.h"
#include "app/viewmodels/ItemViewModels.h"
#include "app/viewmodels/Observable.h"
#include "app/viewmodels/Ports.h"

namespace velmaro::app::vm {

class CompareVM;

// The groups step: the persons found on a card of several people, the frames
// that show no one, and the operator's corrections of them (move, merge,
// split, mark as no person, all one person).
class GroupsVM : public Observable {
    Q_OBJECT
    Q_PROPERTY(QList<QObject*> Persons READ PersonObjects NOTIFY PersonsChanged)
    Q_PROPERTY(QObject* NotPerson READ NotPersonObject CONSTANT)
    Q_PROPERTY(QObject* CurrentPerson READ CurrentPersonObject NOTIFY CurrentPersonChanged)
    Q_PROPERTY(bool MultiPerson READ MultiPerson NOTIFY MultiPersonChanged)
    Q_PROPERTY(QString GroupsTitle READ GroupsTitle NOTIFY GroupsTitleChanged)
    Q_PROPERTY(QString DragHint READ DragHint WRITE setDragHint NOTIFY DragHintChanged)
    Q_PROPERTY(QObject* MergeDownCommand READ MergeDownCommand CONSTANT)
    Q_PROPERTY(QObject* SplitPickedCommand READ SplitPickedCommand CONSTANT)
    Q_PROPERTY(QObject* MarkNotPersonCommand READ MarkNotPersonCommand CONSTANT)
    Q_PROPERTY(QObject* AllOnePersonCommand READ AllOnePersonCommand CONSTANT)

    VM_PROP(QString, GroupsTitle);
    VM_PROP(QString, DragHint) = QStringLiteral(
        "yüz benzerliği + çekim sırasına göre gruplandı · yanlışsa kareyi başka satıra sürükleyin, satırları "
        "birleştirin ya da bölün");

public:
    // Each person's frames are ranked as the compare step ranks them.
    GroupsVM(CompareVM& compare, QObject* parent);

    const QList<PersonVM*>& Persons() const { return persons_; }
    QList<QObject*> PersonObjects() const { return {persons_.begin(), persons_.end()}; }
    PersonVM* NotPerson() const { return notPerson_; }
    QObject* NotPersonObject() const { return notPerson_; }
    PersonVM* CurrentPerson() const { return currentPerson_; }
    QObject* CurrentPersonObject() const { return currentPerson_; }
    void SetCurrentPerson(PersonVM* person);
    bool MultiPerson() const { return multiPerson_; }
    void SetMultiPerson(bool on);

    // The persons of the grouping, each with the cards of its frames.
    void ShowGroups(const GroupingInfo& grouping, size_t frameCount);
    // Forgets every person.
    void Clear();
    // The first person not yet output, or null.
    PersonVM* FirstUndone() const;
    // The next person after the current one not yet output, or null.
    PersonVM* NextUndone() const;
    bool AnyDone() const;
    // Gives each person its sub-job number of the family job.
    void NumberSubJobs(const QString& familyNo);
    // The person's sub-job number, fixed at confirmation; its row otherwise.
    std::optional<int> PersonIndex(PersonVM* p) const;

    void MoveFrame(FrameVM* frame, PersonVM* target);
    void MergeDown(PersonVM* group);
    void SplitPicked(PersonVM* group);
    void MarkNotPerson(PersonVM* group);
    void AllOnePerson();

    QObject* MergeDownCommand() const { return mergeDown_; }
    QObject* SplitPickedCommand() const { return splitPicked_; }
    QObject* MarkNotPersonCommand() const { return markNotPerson_; }
    QObject* AllOnePersonCommand() const { return allOnePerson_; }

signals:
    void PersonsChanged();
    void CurrentPersonChanged();
    void MultiPersonChanged();
    void GroupsTitleChanged();
    void DragHintChanged();

private:
    void Renumber();

    CompareVM& compare_;
    QList<PersonVM*> persons_;
    PersonVM* notPerson_;
    PersonVM* currentPerson_ = nullptr;
    bool multiPerson_ = false;
    Command* mergeDown_;
    Command* splitPicked_;
    Command* markNotPerson_;
    Command* allOnePerson_;
};

}  // namespace velmaro::app::vm
