// One value of the desktop portal's settings, read once over D-Bus. Main thread only.
#pragma once

#include <QString>
#include <QVariant>

namespace ui::backend_qt {

// The value of `key` in `group`, unwrapped; invalid without a session bus, a portal or the key.
QVariant read_portal_setting(const QString& group, const QString& key);

// Whether the desktop asks for less motion: its interface settings switch animations off.
bool portal_reduced_motion();

}  // namespace ui::backend_qt
