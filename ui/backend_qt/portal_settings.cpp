/*
 * Fetches one desktop setting with a blocking D-Bus call and strips the variants around the reply.
 * A missing bus, an error and an empty reply all come back as an invalid QVariant, which the
 * reduced-motion check takes as no wish for less motion.
 */
#include "ui/backend_qt/portal_settings.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace ui::backend_qt {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
// A portal that does not answer is waited for this long at most.
constexpr int kReadTimeoutMs = 250;

}  // namespace

QVariant read_portal_setting(const QString& group, const QString& key) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return {};
    QDBusMessage read = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Read");
    read << group << key;
    // A timeout comes back as an error message, so the type check below covers it too.
    const QDBusMessage reply = bus.call(read, QDBus::Block, kReadTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    QVariant value = reply.arguments().front();
    // The portal's Read wraps the value in variants.
    for (int depth = 0; depth < 4 && value.canConvert<QDBusVariant>(); ++depth) {
        value = qvariant_cast<QDBusVariant>(value).variant();
    }
    return value;
}

bool portal_reduced_motion() {
    const QVariant animations = read_portal_setting(QStringLiteral("org.gnome.desktop.interface"),
                                                    QStringLiteral("enable-animations"));
    // The type test has to come first: toBool() on an invalid variant is false, which would read
    // as animations switched off.
    return animations.metaType().id() == QMetaType::Bool && !animations.toBool();
}

}  // namespace ui::backend_qt
