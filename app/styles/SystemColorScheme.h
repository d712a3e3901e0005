#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtDBus/QDBusVariant>

namespace velmaro::ui {

class Theme;

// Follows the desktop's light/dark preference through the desktop portal on
// the session bus ("org.freedesktop.appearance" / "color-scheme", 1 = dark)
// and hands it to the theme, now and at every change. Without a session bus
// or a portal (the off-screen platform, a bare X server) the theme keeps its
// light default.
class SystemColorScheme : public QObject {
    Q_OBJECT
public:
    explicit SystemColorScheme(Theme& theme);

    // The portal's value: 1 prefers dark; 0 (no preference) and 2 (light) do not.
    static bool PrefersDark(const QVariant& portalValue);

private slots:
    void OnSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    Theme& theme_;
};

}  // namespace velmaro::ui
