#pragma once

#include <QObject>
#include <QVariant>
#include <functional>

namespace velmaro::ui {

// Views reach their view-model only by the names of its properties and
// operations, so a view can be shown over any object that has them (the
// program's view-models, or a stand-in in tests).
//
// Bind calls apply with the property's value now and again at each change:
// through the property's change signal, or, for a property the object holds
// dynamically, through the object's dynamic-property event. The binding ends
// with the context or the source. A source without such a property gives an
// invalid QVariant once.
void Bind(QObject* source, const char* property, QObject* context, std::function<void(const QVariant&)> apply);

// Called with "<class>.<name>" each time Bind is given a name that its source
// has neither as a declared nor as a dynamic property: such a binding only
// ever sees an invalid value, and nothing else would tell. Tests set a handler
// that fails; the empty handler (the default) does nothing.
void SetUnknownBindingHandler(std::function<void(const QString& name)> handler);

// Runs the view-model's command <name>Command (an object with execute()), or
// else its operation name(); false when it has neither.
bool Execute(QObject* viewModel, const char* name);

// Calls the operation name(arguments…) of target when it has one; false when
// it has not (nothing happens then).
bool Invoke(QObject* target, const char* name);
bool Invoke(QObject* target, const char* name, const QVariant& argument);

// The property as a list of objects: a QObject list, or a variant list of objects.
QList<QObject*> ObjectsOf(const QVariant& value);
// The property of a child object of the view-model ("Review", "Print"), read by name.
QVariant PropertyOf(QObject* source, const char* child, const char* property);
// The child view-model of one step ("Status", "Update", "Print"), read by name;
// null when the source has none. A name the source lacks is reported as Bind
// reports one.
QObject* ChildOf(QObject* source, const char* child);

}  // namespace velmaro::ui
