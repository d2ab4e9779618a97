// The welcome sheet: a dialog over the first window that names the program, lists the six keys a
// new writer needs for takes, offers the usage-data opt-in and closes with "Start writing".
// However it closes, it turns itself off for later starts. Main thread only.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "ui/kit/dialog.h"

namespace ui {
class Keymap;
}

namespace penloft::app::startup::welcome {

struct TourKey {
    std::string_view title;
    // The actions whose keys the row shows, by their qualified names.
    std::vector<std::string_view> actions;
    std::string_view detail;
};

const std::array<TourKey, 6>& tour_keys();

// The display text of the keys bound to each action in the key context "Penloft", in the
// actions' order; an action without a binding adds nothing.
std::vector<std::string> bindings_for(const std::vector<std::string_view>& actions,
                                      const ui::Keymap& keymap);

// Builds the sheet into `dialog`; the caller opens it with ui::open_dialog.
ui::Dialog render(ui::Dialog dialog, ui::Window& window, ui::App& app);

// Opens the sheet over the window on its next frame; nothing when the window is gone.
void open_on_next_frame(ui::WindowId window, ui::App& app);

// For the scripted run: "drive: welcome  open <true|false>", then one line per row with its
// keys, on standard output.
void probe(ui::Window& window, ui::App& app);

}  // namespace penloft::app::startup::welcome
