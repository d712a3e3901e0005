/*
 * Feeds the desktop's colour preference into the theme: the constructor subscribes to the portal's
 * change signal and also asks once for the present value. Both answers pass through PrefersDark
 * and end in Theme::SetSystemDark, which decides whether anything changed.
 */
#include "app/styles/SystemColorScheme.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>

#include "app/styles/Theme.h"

namespace velmaro::ui {
namespace {
const QString Service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString Path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString Interface = QStringLiteral("org.freedesktop.portal.Settings");
const QString Appearance = QStringLiteral("org.freedesktop.appearance");
const QString ColorScheme = QStringLiteral("color-scheme");
}  // namespace

bool SystemColorScheme::PrefersDark(const QVariant& portalValue) {
    QVariant value = portalValue;
    // Read() wraps the value in one more variant than SettingChanged does.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    // A value that does not convert to a number leaves ok false and counts as not dark.
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    return ok && scheme == 1;
}

SystemColorScheme::SystemColorScheme(Theme& theme) : QObject(&theme), theme_(theme) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    // Subscribed before the first read, so a change made while that read is under way is not
    // missed. The slot is looked up by this text at run time; its parameter types must match
    // OnSettingChanged.
    bus.connect(Service, Path, Interface, QStringLiteral("SettingChanged"), this,
                SLOT(OnSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Read"));
    read << Appearance << ColorScheme;
    // Asynchronous with a limit of 2000 ms, so a slow portal does not hold up the start. An error
    // leaves the theme as it is.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<QVariant> reply = *call;
        if (!reply.isError()) theme_.SetSystemDark(PrefersDark(reply.value()));
        call->deleteLater();
    });
}

// The signal reports other settings too, hence the test of both names.
void SystemColorScheme::OnSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value) {
    if (nameSpace == Appearance && key == ColorScheme) theme_.SetSystemDark(PrefersDark(value.variant()));
}

}  // namespace velmaro::ui
