/*
 * Keeps a widget's style classes as one space-separated dynamic property. The setters read the
 * present names, work out the new list and hand it to Store, which writes the property and
 * re-applies the style sheet. Writing the property elsewhere would skip that second step and leave
 * the old look on screen.
 */
#include "app/controls/Classes.h"

#include <QStyle>
#include <QWidget>

namespace velmaro::ui {
namespace {

// The sheet caches the rules of each widget until it is unpolished, so the
// children (whose rules may name this widget's classes) are redone as well.
void Repolish(QWidget* widget) {
    // findChildren searches all levels, so deeply nested widgets are restyled too, which makes a
    // class change on a large container costly.
    const QList<QWidget*> children = widget->findChildren<QWidget*>();
    widget->style()->unpolish(widget);
    for (QWidget* child : children)
        child->style()->unpolish(child);
    widget->style()->polish(widget);
    for (QWidget* child : children)
        child->style()->polish(child);
    widget->update();
}

void Store(QWidget* widget, const QStringList& names) {
    // Repolishing is skipped when nothing changes. The validity test lets an empty list be stored
    // once on a widget that has no property yet. The comparison heeds order, so the same names in
    // another order are stored again.
    if (ClassesOf(widget) == names && widget->property("cls").isValid()) return;
    widget->setProperty("cls", names.join(QLatin1Char(' ')));
    Repolish(widget);
}

}  // namespace

QStringList SplitClasses(const QString& classes) {
    QStringList names;
    for (const QString& name : classes.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!names.contains(name)) names << name;
    }
    return names;
}

QStringList ClassesOf(const QWidget* widget) {
    return SplitClasses(widget->property("cls").toString());
}

bool HasClass(const QWidget* widget, const QString& name) {
    return ClassesOf(widget).contains(name);
}

void SetClasses(QWidget* widget, const QString& classes) {
    Store(widget, SplitClasses(classes));
}

void AddClasses(QWidget* widget, const QString& classes) {
    QStringList names = ClassesOf(widget);
    for (const QString& name : SplitClasses(classes)) {
        if (!names.contains(name)) names << name;
    }
    Store(widget, names);
}

void SetClass(QWidget* widget, const QString& name, bool on) {
    QStringList names = ClassesOf(widget);
    // Lets callers set the same state repeatedly without a restyle.
    if (on == names.contains(name)) return;
    if (on)
        names << name;
    else
        names.removeAll(name);
    Store(widget, names);
}

}  // namespace velmaro::ui
