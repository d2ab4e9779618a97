/*
 * Turns the portal's colour-scheme value into a light or dark appearance and keeps it current.
 * Construction reads the value once and then subscribes to the change signal. Each signal is
 * filtered by group and key, goes through the same conversion as the first read, and reaches the
 * observer only when the result differs from the stored one.
 */
#include "ui/backend_qt/portal_appearance.h"

#include <QDBusConnection>

#include "ui/backend_qt/portal_settings.h"

namespace ui::backend_qt {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

}  // namespace

Appearance appearance_from_color_scheme(const QVariant& value) {
    QVariant inner = value;
    // The portal's Read wraps the value in one variant more than its signal does.
    for (int depth = 0; depth < 4 && inner.canConvert<QDBusVariant>(); ++depth) {
        inner = qvariant_cast<QDBusVariant>(inner).variant();
    }
    // The type is tested before the number, so an invalid variant or a signed 1 gives light.
    if (inner.metaType().id() != QMetaType::UInt) return Appearance::light;
    return inner.toUInt() == 1 ? Appearance::dark : Appearance::light;
}

PortalAppearance::PortalAppearance() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    if (const QVariant scheme = read_portal_setting(kGroup, kKey); scheme.isValid()) {
        current_ = appearance_from_color_scheme(scheme);
    }
    // The slot is found by its text signature, so a changed name or parameter type fails at run
    // time, not when compiling.
    bus.connect(kService, kPath, kInterface, "SettingChanged", this,
                SLOT(setting_changed(QString, QString, QDBusVariant)));
}

void PortalAppearance::set_observer(std::function<void(Appearance)> changed) {
    changed_ = std::move(changed);
}

void PortalAppearance::setting_changed(const QString& group, const QString& key,
                                       const QDBusVariant& value) {
    if (group != kGroup || key != kKey) return;
    const Appearance appearance = appearance_from_color_scheme(value.variant());
    if (appearance == current_) return;
    // Stored before the call, so an observer that asks current() sees the new value.
    current_ = appearance;
    if (changed_) changed_(appearance);
}

}  // namespace ui::backend_qt
