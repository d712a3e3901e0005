/*
 * Connects views to view-models through Qt's meta-object system, by name alone. Bind creates a
 * PropertyWatch that reads the property once and again on each notify signal or dynamic-property
 * event, handing the value to the view's callback. Execute and Invoke go the other way and run a
 * command or method synchronously on the caller's thread. The remaining functions read child
 * objects and object lists, and names that cannot be found go to one shared handler from Bind and
 * ChildOf.
 */
#include "app/controls/Binding.h"

#include <QDynamicPropertyChangeEvent>
#include <QEvent>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QPointer>

namespace velmaro::ui {
namespace {

// Lives as a child of the context; re-reads the property when told to.
class PropertyWatch : public QObject {
    Q_OBJECT
public:
    // The context owns the watch, so whatever apply captures should live at least as long as the
    // context. When the source dies first, the watch deletes itself through the event loop.
    PropertyWatch(QObject* source, QByteArray property, QObject* context, std::function<void(const QVariant&)> apply)
        : QObject(context), source_(source), property_(std::move(property)), apply_(std::move(apply)) {
        connect(source, &QObject::destroyed, this, &QObject::deleteLater);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == source_ && event->type() == QEvent::DynamicPropertyChange &&
            static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == property_)
            Fire();
        // The event is only observed; returning false lets the source and other filters still
        // receive it.
        return false;
    }

public slots:
    // Takes no arguments, so it can be connected to a notify signal whatever that signal carries;
    // the value is read afresh from the source.
    void Fire() { apply_(source_ ? source_->property(property_.constData()) : QVariant()); }

private:
    QPointer<QObject> source_;
    QByteArray property_;
    std::function<void(const QVariant&)> apply_;
};

std::function<void(const QString&)>& UnknownBindingHandler() {
    static std::function<void(const QString&)> handler;
    return handler;
}

// Tells the handler of a name that is neither a declared nor a dynamic property of the source.
void ReportUnknown(const QObject* source, const char* name) {
    const QMetaObject* meta = source->metaObject();
    if (!UnknownBindingHandler() || meta->indexOfProperty(name) >= 0 || source->dynamicPropertyNames().contains(name))
        return;
    UnknownBindingHandler()(QString::fromLatin1(meta->className()) + QLatin1Char('.') + QString::fromLatin1(name));
}

}  // namespace

void SetUnknownBindingHandler(std::function<void(const QString& name)> handler) {
    UnknownBindingHandler() = std::move(handler);
}

void Bind(QObject* source, const char* property, QObject* context, std::function<void(const QVariant&)> apply) {
    if (!source) {
        apply(QVariant());
        return;
    }
    auto* watch = new PropertyWatch(source, property, context, std::move(apply));
    const QMetaObject* meta = source->metaObject();
    const int index = meta->indexOfProperty(property);
    if (index >= 0) {
        const QMetaProperty metaProperty = meta->property(index);
        // A declared property without a notify signal is not reported as unknown: it is read once
        // below and not followed afterwards.
        if (metaProperty.hasNotifySignal())
            QObject::connect(source, metaProperty.notifySignal(), watch,
                             watch->metaObject()->method(watch->metaObject()->indexOfSlot("Fire()")));
    } else {
        // Also taken when the property does not exist yet: setting it later as a dynamic property
        // raises the event and reaches the view.
        source->installEventFilter(watch);
        ReportUnknown(source, property);
    }
    // The first read comes after connecting, so a change that apply itself causes is seen too.
    watch->Fire();
}

bool Execute(QObject* viewModel, const char* name) {
    if (!viewModel) return false;
    const QByteArray property = QByteArray(name) + "Command";
    // A missing or null command object falls through to the plain method. For a found command the
    // result tells whether execute could be called, not whether it achieved anything.
    if (QObject* command = viewModel->property(property.constData()).value<QObject*>())
        return QMetaObject::invokeMethod(command, "execute", Qt::DirectConnection, Q_ARG(QVariant, QVariant()));
    return Invoke(viewModel, name);
}

bool Invoke(QObject* target, const char* name) {
    if (!target) return false;
    const QByteArray signature = QByteArray(name) + "()";
    // Looked up first because invokeMethod prints a warning for a name it cannot find.
    if (target->metaObject()->indexOfMethod(signature.constData()) < 0) return false;
    return QMetaObject::invokeMethod(target, name, Qt::DirectConnection);
}

bool Invoke(QObject* target, const char* name, const QVariant& argument) {
    if (!target) return false;
    const QMetaObject* meta = target->metaObject();
    // Inherited methods come first in this order, and the first one-parameter overload whose type
    // accepts the argument wins. A text "5" thus reaches a method taking an int.
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.name() != name || method.parameterCount() != 1) continue;
        const QMetaType type = method.parameterMetaType(0);
        // convert changes the variant in place, so each candidate starts from a fresh copy.
        QVariant converted = argument;
        if (!converted.convert(type)) continue;
        return method.invoke(target, Qt::DirectConnection, QGenericArgument(type.name(), converted.constData()));
    }
    return false;
}

QList<QObject*> ObjectsOf(const QVariant& value) {
    // An exact object list is returned as it is, null entries included; the variant list below
    // drops nulls and items that are not objects.
    if (value.canConvert<QList<QObject*>>() && value.metaType() == QMetaType::fromType<QList<QObject*>>())
        return value.value<QList<QObject*>>();
    QList<QObject*> objects;
    for (const QVariant& item : value.toList()) {
        if (auto* object = item.value<QObject*>()) objects << object;
    }
    return objects;
}

QObject* ChildOf(QObject* source, const char* child) {
    if (!source) return nullptr;
    ReportUnknown(source, child);
    return source->property(child).value<QObject*>();
}

// Unlike ChildOf it reports nothing: a missing source, child or property just gives an invalid
// QVariant.
QVariant PropertyOf(QObject* source, const char* child, const char* property) {
    if (!source) return {};
    QObject* object = source->property(child).value<QObject*>();
    return object ? object->property(property) : QVariant();
}

}  // namespace velmaro::ui

#include "Binding.moc"
