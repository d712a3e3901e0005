#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace velmaro::ui {

// Style classes of a widget: the space-separated "cls" property that the
// style sheet matches with [cls~="name"]. Setting them re-applies the sheet to
// the widget and everything inside it, since rules such as "kbd > label"
// depend on the parent's classes.
QStringList ClassesOf(const QWidget* widget);
bool HasClass(const QWidget* widget, const QString& name);
// Names split at spaces, empty names skipped, each kept once in first order.
QStringList SplitClasses(const QString& classes);
void SetClasses(QWidget* widget, const QString& classes);
void AddClasses(QWidget* widget, const QString& classes);
// Adds the class while on is true and removes it otherwise.
void SetClass(QWidget* widget, const QString& name, bool on);

}  // namespace velmaro::ui
