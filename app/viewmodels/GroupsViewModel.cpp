/*
 * Keeps the rows of persons and the row of frames without a person, and applies the operator's
 * corrections to them. ShowGroups builds the rows from a grouping, using the cards the compare
 * step already holds. The corrections change the frame lists directly, have the compare step rank
 * the lists that gained or lost picked frames, and end in Renumber, which restores the numbering,
 * refreshes the rows and rewrites the title. NumberSubJobs fixes numbers by row order, and
 * PersonIndex later reads them back.
 */
#include "app/viewmodels/GroupsViewModel.h"

#include <algorithm>

#include "app/viewmodels/CompareViewModel.h"

namespace velmaro::app::vm {
namespace {

// Anything that is not a PersonVM becomes null, and the commands' handlers ignore null because it
// is not among the persons.
PersonVM* PersonOf(const QVariant& v) {
    return qobject_cast<PersonVM*>(v.value<QObject*>());
}

}  // namespace

// The commands are children of this object because their lambdas capture it. The person rows
// belong to the parent instead.
GroupsVM::GroupsVM(CompareVM& compare, QObject* parent)
    : Observable(parent), compare_(compare), notPerson_(new PersonVM(0, true, parent)),
      mergeDown_(new Command([this](const QVariant& v) { MergeDown(PersonOf(v)); }, this)),
      splitPicked_(new Command([this](const QVariant& v) { SplitPicked(PersonOf(v)); }, this)),
      markNotPerson_(new Command([this](const QVariant& v) { MarkNotPerson(PersonOf(v)); }, this)),
      allOnePerson_(new Command([this](const QVariant&) { AllOnePerson(); }, this)) {}

// Null, or a person outside the list, clears the mark on every row.
void GroupsVM::SetCurrentPerson(PersonVM* person) {
    for (PersonVM* p : persons_)
        p->setIsCurrent(p == person);
    currentPerson_ = person;
    emit CurrentPersonChanged();
}

void GroupsVM::SetMultiPerson(bool on) {
    if (on == multiPerson_) return;
    // Announced before the assignment, while the old value can still be read.
    emit propertyChanging(QByteArrayLiteral("MultiPerson"));
    multiPerson_ = on;
    emit MultiPersonChanged();
}

void GroupsVM::ShowGroups(const GroupingInfo& grouping, size_t frameCount) {
    SetMultiPerson(true);
    persons_.clear();
    int w = 0;
    for (const auto& g : grouping.Groups) {
        auto* p = new PersonVM(++w, false, parent());
        // Exactly 0.6 is not low confidence. The same test marks the person and each of its
        // frames.
        p->setLowConfidence(g.Confidence < 0.6);
        // A path without a card is skipped, so a row can hold fewer frames than its group lists.
        for (const auto& path : g.Frames)
            if (FrameVM* f = compare_.CardOf(path)) {
                f->setLowConfidence(g.Confidence < 0.6);
                p->Frames().append(f);
            }
        persons_.append(p);
    }
    for (const auto& path : grouping.Unassigned)
        if (FrameVM* f = compare_.CardOf(path)) notPerson_->Frames().append(f);
    notPerson_->Refresh();
    // Ranking comes before Refresh, so that views told of the change read the final order.
    for (PersonVM* p : persons_) {
        compare_.RankFrames(p->Frames());
        p->Refresh();
    }
    emit PersonsChanged();
    setGroupsTitle(QStringLiteral("%1 yeni karede %2 kişi bulundu").arg(frameCount).arg(persons_.size()));
}

// notPerson_ is emptied but kept, since the NotPerson property is declared constant.
void GroupsVM::Clear() {
    persons_.clear();
    emit PersonsChanged();
    notPerson_->Frames().clear();
    notPerson_->Refresh();
    SetMultiPerson(false);
    currentPerson_ = nullptr;
    emit CurrentPersonChanged();
}

PersonVM* GroupsVM::FirstUndone() const {
    for (PersonVM* p : persons_)
        if (!p->IsDone()) return p;
    return nullptr;
}

PersonVM* GroupsVM::NextUndone() const {
    // With no current person the index is -1, so the first loop covers the whole list. Otherwise
    // the second loop wraps to the start: with 3 of 4 current and 4 done, an undone person 1 is
    // returned.
    const int at = persons_.indexOf(currentPerson_);
    for (int i = at + 1; i < persons_.size(); ++i)
        if (!persons_[i]->IsDone()) return persons_[i];
    for (PersonVM* p : persons_)
        if (!p->IsDone() && p != currentPerson_) return p;
    return nullptr;
}

bool GroupsVM::AnyDone() const {
    return std::any_of(persons_.begin(), persons_.end(), [](PersonVM* p) { return p->IsDone(); });
}

void GroupsVM::NumberSubJobs(const QString& familyNo) {
    // Numbers follow the row order at this moment: the second row of family "A-17" gets "A-17-2".
    for (int i = 0; i < persons_.size(); ++i)
        persons_[i]->setSubJob(familyNo + QStringLiteral("-%1").arg(i + 1));
}

std::optional<int> GroupsVM::PersonIndex(PersonVM* p) const {
    if (!p) return std::nullopt;
    const QString sub = p->SubJob();
    // The last dash counts because the family number may contain dashes itself: "A-17-2" gives 2.
    // Without a sub-job ok stays false and the row position is used.
    const int dash = sub.lastIndexOf('-');
    bool ok = false;
    const int n = dash >= 0 ? sub.mid(dash + 1).toInt(&ok) : 0;
    if (ok) return n;
    return static_cast<int>(persons_.indexOf(p)) + 1;
}

// ---- the operator's corrections ----------------------------------------------

void GroupsVM::MoveFrame(FrameVM* frame, PersonVM* target) {
    PersonVM* source = nullptr;
    for (PersonVM* p : persons_)
        if (p->Frames().contains(frame)) {
            source = p;
            break;
        }
    if (!source && notPerson_->Frames().contains(frame)) source = notPerson_;
    // An unknown frame, a missing target or a drop on its own row changes nothing.
    if (!source || source == target || !target) return;
    source->Frames().removeOne(frame);
    target->Frames().append(frame);
    compare_.RankFrames(target->Frames());
    // A person without frames disappears, while the row for no person stays even when empty.
    // Deletion is deferred because the call may come from a view still using the row.
    if (source != notPerson_ && source->Frames().isEmpty()) {
        persons_.removeOne(source);
        source->deleteLater();
    }
    Renumber();
}

void GroupsVM::MergeDown(PersonVM* group) {
    const int i = persons_.indexOf(group);
    // The last row has nothing below it to merge.
    if (i < 0 || i + 1 >= persons_.size()) return;
    PersonVM* below = persons_.takeAt(i + 1);
    group->Frames().append(below->Frames());
    below->deleteLater();
    compare_.RankFrames(group->Frames());
    Renumber();
}

void GroupsVM::SplitPicked(PersonVM* group) {
    const int i = persons_.indexOf(group);
    if (i < 0) return;
    QList<FrameVM*> picked;
    for (FrameVM* f : group->Frames())
        if (f->IsPicked()) picked.append(f);
    // Splitting with no frame or every frame picked would leave one side empty, so the operator
    // gets a hint instead.
    if (picked.isEmpty() || picked.size() == group->Frames().size()) {
        setDragHint(QStringLiteral("Bölmek için önce satırdaki karelere tıklayıp işaretleyin, sonra Böl…"));
        return;
    }
    // Index 0 matches no row, so Renumber below is sure to replace this object with a properly
    // numbered one.
    auto* split = new PersonVM(0, false, parent());
    // The loop runs over the separate picked list because the group's own list shrinks meanwhile.
    // Clearing the mark keeps these frames out of the next split.
    for (FrameVM* f : picked) {
        group->Frames().removeOne(f);
        f->setIsPicked(false);
        split->Frames().append(f);
    }
    persons_.insert(i + 1, split);
    compare_.RankFrames(group->Frames());
    compare_.RankFrames(split->Frames());
    Renumber();
}

void GroupsVM::MarkNotPerson(PersonVM* group) {
    // This also turns away null and the row for no person itself.
    if (!persons_.contains(group)) return;
    notPerson_->Frames().append(group->Frames());
    persons_.removeOne(group);
    group->deleteLater();
    Renumber();
}

void GroupsVM::AllOnePerson() {
    // Index 1 already fits the only row, so Renumber keeps this object. Frames in the row for no
    // person stay there.
    auto* one = new PersonVM(1, false, parent());
    for (PersonVM* p : persons_) {
        one->Frames().append(p->Frames());
        p->deleteLater();
    }
    persons_ = {one};
    compare_.RankFrames(one->Frames());
    Renumber();
}

// A person takes its index at construction, so a row whose number no longer fits is replaced by a
// new object with the same name and frames. After row 2 of 4 is removed, row 1 is kept and the old
// 3 and 4 become new objects 2 and 3.
void GroupsVM::Renumber() {
    for (int i = 0; i < persons_.size(); ++i) {
        PersonVM* p = persons_[i];
        if (p->Index() == i + 1) continue;
        auto* renumbered = new PersonVM(i + 1, false, parent());
        renumbered->setName(p->Name());
        renumbered->Frames() = p->Frames();
        persons_[i] = renumbered;
        p->deleteLater();
    }
    // The title also counts the frames without a person: rows of 3 and 2 plus 1 such frame give "6
    // karede 2 kişi".
    int frames = static_cast<int>(notPerson_->Frames().size());
    for (PersonVM* p : persons_) {
        frames += static_cast<int>(p->Frames().size());
        p->Refresh();
    }
    notPerson_->Refresh();
    emit PersonsChanged();
    setGroupsTitle(QStringLiteral("%1 karede %2 kişi").arg(frames).arg(persons_.size()));
}

}  // namespace velmaro::app::vm
