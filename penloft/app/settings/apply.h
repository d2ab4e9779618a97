// Carrying a change of the settings into the program: the appearance into the kit's theme, the
// composer family into the composer face, which every document window observes. Main thread only.
#pragma once

#include "penloft/app/settings/settings.h"
#include "ui/window/appearance.h"

namespace ui {
class App;
}

namespace penloft::app::settings {

// The effective appearance last applied, an application global; replaced, never edited.
struct AppearanceInForce {
    Appearance appearance = Appearance::system;
};

// Dark for Dark, light for Light, and as the desktop is for System.
bool is_dark(Appearance appearance, ui::Appearance desktop);

// Applies what differs between `before` and the settings in force: the theme when the effective
// appearance changed, the composer face when the family did. `force` applies both regardless.
void apply(const Settings& before, bool force, ui::App& app);

// The desktop switched between light and dark: the theme follows it while System is in force.
void follow_system_appearance(ui::Appearance desktop, ui::App& app);

}  // namespace penloft::app::settings
