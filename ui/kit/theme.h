// The kit's theme: an application global holding the light or dark mode, the colours every
// component paints with (by field, or by the key names themes are customised with, such as
// "popover.background") and the interface font. Main thread only, as every global.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "ui/layout/length.h"
#include "ui/paint/color.h"

namespace ui {

class App;

enum class ThemeMode { light, dark };

struct ThemeColors {
    Hsla background;
    Hsla foreground;
    Hsla border;
    Hsla caret;
    Hsla selection;
    Hsla muted_background;
    Hsla muted_foreground;
    Hsla accent;
    Hsla accent_background;
    Hsla accent_foreground;
    Hsla primary_background;
    Hsla primary_foreground;
    Hsla secondary_background;
    Hsla secondary_hover_background;
    Hsla popover_background;
    Hsla popover_foreground;
    Hsla input_border;
    Hsla ring;
    Hsla list_hover_background;
    Hsla list_active_background;
    Hsla sidebar_background;
    Hsla sidebar_foreground;
    Hsla sidebar_border;
    Hsla title_bar_background;
    Hsla title_bar_border;
    Hsla overlay;
    Hsla warning;
    Hsla danger;
    Hsla success;
    Hsla link;
    Hsla switch_background;
    Hsla progress_bar;

    // The colour named `key` ("background", "popover.foreground", "list.hover.background"...),
    // or null for a name the theme does not have.
    Hsla* find(std::string_view key);
    const Hsla* find(std::string_view key) const;
};

struct Theme {
    ThemeMode mode = ThemeMode::light;
    ThemeColors colors;
    std::string font_family;
    AbsoluteLength font_size = Rems{0.875f};
    // Menus paint their highlighted entry in the accent colours; off, in the list's.
    bool menu_highlight_in_accent = true;

    bool is_dark() const { return mode == ThemeMode::dark; }

    static Theme default_light();
    static Theme default_dark();
    static Theme default_for(ThemeMode mode) {
        return mode == ThemeMode::dark ? default_dark() : default_light();
    }
};

// The application's theme; `ui::init` sets it, and reading it before is fatal.
const Theme& theme(App& app);
// Changes the theme in place and redraws every window.
void update_theme(App& app, const std::function<void(Theme&)>& edit);
// Takes the built-in light or dark colours (keeping the font settings) and redraws every
// window, when the theme is not in `mode` already; answers whether it switched.
bool switch_theme_mode(App& app, ThemeMode mode);
// Asks every open window for a new frame.
void refresh_windows(App& app);

}  // namespace ui
