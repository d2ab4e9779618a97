/*
 * Recolours the kit theme for light or dark and passes the mode on to the document views.
 * watch_appearance hands the desktop's appearance to the settings code, now and at each change;
 * apply does the switching, runs customise over the theme when the mode changed, and then calls
 * the callback held in the ViewFollower global.
 */
#include "penloft/app/startup/theme.h"

#include "penloft/app/settings/apply.h"
#include "penloft/canvas/palette.h"
#include "ui/core/app.h"
#include "ui/kit/theme.h"
#include "ui/window/platform.h"
#include "ui/window/window.h"

namespace penloft::app::startup::theme {
namespace {

// Globals are looked up by type, so this wrapper gives the callback a slot of its own.
struct ViewFollower {
    std::function<void(bool, ui::App&)> follow;
};

// A key the theme does not have is skipped silently, so a misspelt key changes nothing and reports
// nothing.
void replace(ui::Theme& theme, std::string_view key, ui::Hsla colour) {
    if (ui::Hsla* slot = theme.colors.find(key)) *slot = colour;
}

}  // namespace

void customise(ui::Theme& theme) {
    if (theme.is_dark()) {
        const canvas::Palette dark = canvas::Palette::make(true);
        const ui::Hsla page = dark.background;
        const ui::Hsla ink = dark.ink;
        // With no saturation, a lightness of 20/255, about 0.078, is the neutral grey whose red,
        // green and blue are all 20.
        const ui::Hsla shade{0, 0, 20.0f / 255.0f, 1};
        replace(theme, "background", page);
        replace(theme, "popover.background", page);
        for (auto key : {"foreground", "caret", "popover.foreground", "sidebar.foreground"}) {
            replace(theme, key, ink);
        }
        replace(theme, "border", ink.opacity(0.1f));
        replace(theme, "input.border", ink.opacity(0.15f));
        replace(theme, "sidebar.border", ink.opacity(0.08f));
        replace(theme, "title_bar.border", ink.opacity(0.08f));
        replace(theme, "muted.foreground", ink.opacity(0.4f));
        replace(theme, "list.hover.background", ink.opacity(0.03f));
        for (auto key : {"secondary.background", "sidebar.background", "title_bar.background"}) {
            replace(theme, key, shade);
        }
    }
    theme.menu_highlight_in_accent = true;
    // Comes after the dark replacements, so that the tint is taken from the foreground already set
    // to the palette's ink.
    replace(theme, "accent.background", theme.colors.foreground.opacity(0.1f));
}

void apply(bool dark, ui::App& app) {
    if (ui::switch_theme_mode(app, dark ? ui::ThemeMode::dark : ui::ThemeMode::light)) {
        ui::update_theme(app, customise);
    }
    if (const auto* follower = app.try_global<ViewFollower>(); follower && follower->follow) {
        // Calls a copy, because the callback may itself replace the global and would otherwise
        // destroy the function while it runs.
        auto follow = follower->follow;
        follow(dark, app);
    }
}

void watch_appearance(ui::App& app) {
    // The desktop's, not a window's: the theme keeps following after the first window closes.
    ui::Platform* platform = app.platform();
    if (platform == nullptr) return;
    // The observer holds `app` by reference, so the application must outlive it.
    platform->set_appearance_observer([&app](ui::Appearance appearance) {
        app.update([&](ui::App& inner) { settings::follow_system_appearance(appearance, inner); });
    });
    const ui::Appearance now = platform->appearance();
    app.defer([now](ui::App& later) { settings::follow_system_appearance(now, later); });
}

void set_view_follower(ui::App& app, std::function<void(bool dark, ui::App&)> follower) {
    app.set_global(ViewFollower{std::move(follower)});
}

}  // namespace penloft::app::startup::theme
