#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <cmath>

namespace velmaro::app::vm {

// Setter comparison: texts ordinally (none differs from empty), numbers by
// value with NaN equal to NaN, objects by identity, images by their cache key.
inline bool Same(const QString& a, const QString& b) {
    return a.isNull() == b.isNull() && a == b;
}
inline bool Same(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}
inline bool Same(int a, int b) {
    return a == b;
}
inline bool Same(bool a, bool b) {
    return a == b;
}
inline bool Same(const QImage& a, const QImage& b) {
    return a.cacheKey() == b.cacheKey();
}
inline bool Same(const QPointF& a, const QPointF& b) {
    return Same(a.x(), b.x()) && Same(a.y(), b.y());
}
template <typename T>
bool Same(T* a, T* b) {
    return a == b;
}
template <typename T>
bool Same(const QList<T>& a, const QList<T>& b) {
    return a == b;
}

// An observable object announces a change before it happens (Qt only has the
// after-signal) and after it.
class Observable : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void propertyChanging(const QByteArray& name);
};

}  // namespace velmaro::app::vm

// Member, getter and comparing setter of one observable property; the
// Q_PROPERTY line and the NameChanged signal are written beside it.
#define VM_PROP(Type, Name)                                                                                            \
public:                                                                                                                \
    Type Name() const {                                                                                                \
        return m_##Name;                                                                                               \
    }                                                                                                                  \
    void set##Name(const Type& v) {                                                                                    \
        if (::velmaro::app::vm::Same(m_##Name, v)) return;                                                             \
        emit propertyChanging(QByteArrayLiteral(#Name));                                                               \
        m_##Name = v;                                                                                                  \
        emit Name##Changed();                                                                                          \
    }                                                                                                                  \
                                                                                                                       \
private:                                                                                                               \
    Type m_##Name
