// The desktop's colour scheme as the desktop portal publishes it over D-Bus. Without a session
// bus or a portal the appearance is light and never changes. Main thread only.
#pragma once

#include <QDBusVariant>
#include <QObject>
#include <functional>

#include "ui/window/appearance.h"

namespace ui::backend_qt {

class PortalAppearance final : public QObject, public AppearanceSource {
    Q_OBJECT

public:
    PortalAppearance();

    Appearance current() const override { return current_; }
    void set_observer(std::function<void(Appearance)> changed) override;

private Q_SLOTS:
    void setting_changed(const QString& group, const QString& key, const QDBusVariant& value);

private:
    Appearance current_ = Appearance::light;
    std::function<void(Appearance)> changed_;
};

// The portal's "color-scheme" value: 1 asks for dark; anything else, or a value of another
// type, is light.
Appearance appearance_from_color_scheme(const QVariant& value);

}  // namespace ui::backend_qt
