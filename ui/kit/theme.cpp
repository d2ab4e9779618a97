/*
 * Ties colour names to the fields of ThemeColors, builds the light and dark default themes, and
 * changes the theme held as an application global. Changes go through update_theme, which edits
 * the global in place and then asks the open windows for new frames. switch_theme_mode is built on
 * it, copying part of a fresh default theme over the current one.
 */
#include "ui/kit/theme.h"

// g++ 12 at -O2 sees the application's queued effects (a variant) as maybe uninitialised once a
// global's update is inlined here; they are not.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <array>
#include <utility>

#include "ui/core/app.h"
#include "ui/text/font.h"
#include "ui/window/window.h"

namespace ui {
namespace {

using Field = Hsla ThemeColors::*;

// Pairs each name with a pointer to a member, so one table serves any ThemeColors object. The
// names don't follow from the field names: "selection.background" is the field selection, while
// "accent" and "accent.background" are two separate fields. A new colour needs a row here to be
// found by name. The size is written out, so a row too many fails to compile, while a size too
// large leaves blank rows with null member pointers.
constexpr std::array<std::pair<std::string_view, Field>, 32> kKeys{{
    {"background", &ThemeColors::background},
    {"foreground", &ThemeColors::foreground},
    {"border", &ThemeColors::border},
    {"caret", &ThemeColors::caret},
    {"selection.background", &ThemeColors::selection},
    {"muted.background", &ThemeColors::muted_background},
    {"muted.foreground", &ThemeColors::muted_foreground},
    {"accent", &ThemeColors::accent},
    {"accent.background", &ThemeColors::accent_background},
    {"accent.foreground", &ThemeColors::accent_foreground},
    {"primary.background", &ThemeColors::primary_background},
    {"primary.foreground", &ThemeColors::primary_foreground},
    {"secondary.background", &ThemeColors::secondary_background},
    {"secondary.hover.background", &ThemeColors::secondary_hover_background},
    {"popover.background", &ThemeColors::popover_background},
    {"popover.foreground", &ThemeColors::popover_foreground},
    {"input.border", &ThemeColors::input_border},
    {"ring", &ThemeColors::ring},
    {"list.hover.background", &ThemeColors::list_hover_background},
    {"list.active.background", &ThemeColors::list_active_background},
    {"sidebar.background", &ThemeColors::sidebar_background},
    {"sidebar.foreground", &ThemeColors::sidebar_foreground},
    {"sidebar.border", &ThemeColors::sidebar_border},
    {"title_bar.background", &ThemeColors::title_bar_background},
    {"title_bar.border", &ThemeColors::title_bar_border},
    {"overlay", &ThemeColors::overlay},
    {"warning", &ThemeColors::warning},
    {"danger", &ThemeColors::danger},
    {"success", &ThemeColors::success},
    {"link", &ThemeColors::link},
    {"switch.background", &ThemeColors::switch_background},
    {"progress.bar", &ThemeColors::progress_bar},
}};

constexpr std::string_view kInterfaceFont = kInterfaceFontFamily;

}  // namespace

// Scans the table and applies the member pointer to this object. The result points into the object
// itself, so writing through it changes that colour, and it must not outlive the object. Names
// match exactly, including case.
Hsla* ThemeColors::find(std::string_view key) {
    for (const auto& [name, field] : kKeys) {
        if (name == key) return &(this->*field);
    }
    return nullptr;
}

// Casting const away is sound here because the other overload only takes an address and writes
// nothing, and the result is made const again on return.
const Hsla* ThemeColors::find(std::string_view key) const {
    return const_cast<ThemeColors*>(this)->find(key);
}

// The initialisers must stay in the order the fields are declared, or this won't compile; a field
// left out compiles and silently takes its default. Two local colours feed several fields: ink is
// the text, the caret and also the primary background, and blue is the accent, ring, link and
// progress bar, and, made translucent, the selection and the active list row. Changing either one
// moves all of its fields together.
Theme Theme::default_light() {
    const Hsla ink = rgb(0x18181b);
    const Hsla blue = rgb(0x2563eb);
    return Theme{.mode = ThemeMode::light,
                 .colors = {.background = white(),
                            .foreground = ink,
                            .border = rgb(0xe4e4e7),
                            .caret = ink,
                            .selection = blue.opacity(0.2f),
                            .muted_background = rgb(0xf4f4f5),
                            .muted_foreground = rgb(0x71717a),
                            .accent = blue,
                            .accent_background = rgb(0xf4f4f5),
                            .accent_foreground = ink,
                            .primary_background = ink,
                            .primary_foreground = rgb(0xfafafa),
                            .secondary_background = rgb(0xf4f4f5),
                            .secondary_hover_background = rgb(0xe8e8eb),
                            .popover_background = white(),
                            .popover_foreground = ink,
                            .input_border = rgb(0xd4d4d8),
                            .ring = blue,
                            .list_hover_background = rgb(0xf4f4f5),
                            .list_active_background = blue.opacity(0.12f),
                            .sidebar_background = rgb(0xfafafa),
                            .sidebar_foreground = ink,
                            .sidebar_border = rgb(0xe4e4e7),
                            .title_bar_background = rgb(0xf4f4f5),
                            .title_bar_border = rgb(0xe4e4e7),
                            .overlay = rgba(0x00000040),
                            .warning = rgb(0xd97706),
                            .danger = rgb(0xdc2626),
                            .success = rgb(0x16a34a),
                            .link = blue,
                            .switch_background = rgb(0xd4d4d8),
                            .progress_bar = blue},
                 .font_family = std::string(kInterfaceFont),
                 .font_size = Rems{0.875f},
                 .menu_highlight_in_accent = true};
}

// Mirrors the light theme's structure, with paper in the fields where that one uses ink, so the
// primary pair turns round: a pale background with dark text. Blue is made less translucent for
// the selection (0.35 against 0.2) and the active list row (0.25 against 0.12), and the link has a
// colour of its own instead of sharing blue. A field added to ThemeColors needs a value in both
// functions.
Theme Theme::default_dark() {
    const Hsla paper = rgb(0xfafafa);
    const Hsla blue = rgb(0x3b82f6);
    return Theme{.mode = ThemeMode::dark,
                 .colors = {.background = rgb(0x18181b),
                            .foreground = paper,
                            .border = rgb(0x3f3f46),
                            .caret = paper,
                            .selection = blue.opacity(0.35f),
                            .muted_background = rgb(0x27272a),
                            .muted_foreground = rgb(0xa1a1aa),
                            .accent = blue,
                            .accent_background = rgb(0x27272a),
                            .accent_foreground = paper,
                            .primary_background = paper,
                            .primary_foreground = rgb(0x18181b),
                            .secondary_background = rgb(0x27272a),
                            .secondary_hover_background = rgb(0x323238),
                            .popover_background = rgb(0x1f1f23),
                            .popover_foreground = paper,
                            .input_border = rgb(0x52525b),
                            .ring = blue,
                            .list_hover_background = rgb(0x27272a),
                            .list_active_background = blue.opacity(0.25f),
                            .sidebar_background = rgb(0x1c1c1f),
                            .sidebar_foreground = paper,
                            .sidebar_border = rgb(0x3f3f46),
                            .title_bar_background = rgb(0x1c1c1f),
                            .title_bar_border = rgb(0x3f3f46),
                            .overlay = rgba(0x00000080),
                            .warning = rgb(0xf59e0b),
                            .danger = rgb(0xef4444),
                            .success = rgb(0x22c55e),
                            .link = rgb(0x60a5fa),
                            .switch_background = rgb(0x52525b),
                            .progress_bar = blue},
                 .font_family = std::string(kInterfaceFont),
                 .font_size = Rems{0.875f},
                 .menu_highlight_in_accent = true};
}

// Hands out a reference to the global, not a copy, so a caller that needs the old colours after an
// update has to copy them first.
const Theme& theme(App& app) {
    return app.global<Theme>();
}

// The refresh comes after the edit so that the frames it asks for are drawn from the changed
// theme. It happens whether or not the edit changed anything, so callers wanting to avoid needless
// redraws must check first, as switch_theme_mode does.
void update_theme(App& app, const std::function<void(Theme&)>& edit) {
    app.update_global<Theme>([&](Theme& theme, App&) { edit(theme); });
    refresh_windows(app);
}

// Asking for the current mode returns before anything is touched, so colours customised within
// that mode stay. A real switch replaces the whole colour set: an accent customised in light is
// gone after going to dark and back, and has to be applied again.
bool switch_theme_mode(App& app, ThemeMode mode) {
    if (app.global<Theme>().mode == mode) return false;
    update_theme(app, [mode](Theme& theme) {
        // A complete default theme is built, but only its colours and menu setting are copied
        // below. Assigning it whole would also reset the font family and size. A new Theme field
        // that depends on the mode must be added to these copies.
        Theme defaults = Theme::default_for(mode);
        theme.mode = mode;
        theme.colors = defaults.colors;
        theme.menu_highlight_in_accent = defaults.menu_highlight_in_accent;
    });
    return true;
}

void refresh_windows(App& app) {
    for (WindowId id : app.windows()) {
        // Windows are looked up again by id, and an id that no longer finds a window is skipped.
        if (Window* window = app.find_window(id)) window->refresh();
    }
}

}  // namespace ui
