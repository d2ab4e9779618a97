// Light or dark: the "appearance" setting and the desktop's appearance choose it; the kit's
// theme takes its built-in colours for the mode with the program's own changes, and each
// document window is told. Main thread only.
#pragma once

#include <functional>
#include <string_view>

#include "ui/window/appearance.h"
#include "ui/window/window_id.h"

namespace ui {
class App;
struct Theme;
}  // namespace ui

namespace penloft::app::startup::theme {

// The program's colours over the kit theme in its mode: in the dark, the document view's page,
// ink and a darker shade for the kit's surfaces; in both, menus highlight in "accent.background",
// the foreground at a tenth of its alpha.
void customise(ui::Theme& theme);

// Switches the kit theme when its mode is not the wanted one, customising it, then tells the
// document windows (those that `set_view_follower` registered) in every case.
void apply(bool dark, ui::App& app);
// Follows the desktop's appearance from now on, in every window (the settings decide whether the
// theme follows it), and applies it once after the current update.
void watch_appearance(ui::App& app);

// What tells the open document views the mode; replaces any earlier one.
void set_view_follower(ui::App& app, std::function<void(bool dark, ui::App&)> follower);

}  // namespace penloft::app::startup::theme
