/*
 * Turns settings into application globals and a theme. apply() compares the earlier settings with
 * the current ones and records the effective appearance in AppearanceInForce;
 * follow_system_appearance() later reads that record when the desktop changes, so it needs no
 * settings of its own.
 */
#include "penloft/app/settings/apply.h"

#include "penloft/app/settings/font_choice.h"
#include "penloft/app/settings/store.h"
#include "penloft/app/startup/theme.h"
#include "ui/core/app.h"
#include "ui/window/platform.h"

namespace penloft::app::settings {
namespace {

// An application without a platform, as in tests, sits on a light desktop.
ui::Appearance desktop_appearance(ui::App& app) {
    return app.platform() ? app.platform()->appearance() : ui::Appearance::light;
}

// Every document window observes the face and sets it on its view.
void apply_composer_face(const std::optional<std::string>& family, ui::App& app) {
    if (!app.platform()) return;
    app.set_global(font_choice::choose_composer_face(app.platform()->text_system(), family));
}

}  // namespace

bool is_dark(Appearance appearance, ui::Appearance desktop) {
    switch (appearance) {
        case Appearance::dark: return true;
        case Appearance::light: return false;
        case Appearance::system: break;
    }
    return ui::is_dark(desktop);
}

void apply(const Settings& before, bool force, ui::App& app) {
    const Settings now = current(app);
    const Appearance appearance = now.effective_appearance();
    // Compares effective appearances, so a settings change that leaves the effective value alone
    // does not reapply the theme.
    if (force || appearance != before.effective_appearance()) {
        app.set_global(AppearanceInForce{appearance});
        startup::theme::apply(is_dark(appearance, desktop_appearance(app)), app);
    }
    // The composer face is judged separately from the theme, as choosing it means probing and
    // measuring fonts.
    if (!force && now.composer_font_family == before.composer_font_family) return;
    apply_composer_face(now.composer_font_family, app);
}

void follow_system_appearance(ui::Appearance desktop, ui::App& app) {
    // Before the first apply() there is no record, and the theme follows the desktop as under
    // System.
    const auto* in_force = app.try_global<AppearanceInForce>();
    startup::theme::apply(is_dark(in_force ? in_force->appearance : Appearance::system, desktop), app);
}

}  // namespace penloft::app::settings
