// Opening the one settings window, or bringing forward the one that is open. Main thread only.
#pragma once

#include <optional>

#include "ui/core/entity.h"
#include "ui/window/window_id.h"

namespace ui {
class App;
}

namespace penloft::app::settings::window {

class SettingsWindow;

// 984 by 600, no larger than the primary display, centred on it, titled "Settings". A scripted
// run says what it did on standard error and leaves an open window where it stands. Counts
// "settings.opened" whenever a window opens or is found open.
void open(bool scripted, ui::App& app);

// The open settings window and its view; none once it has closed.
std::optional<ui::WindowId> open_window(ui::App& app);
std::optional<ui::Entity<SettingsWindow>> open_view(ui::App& app);

// The application's handlers of the settings commands: open the window, open the file.
void register_settings_commands(ui::App& app, bool scripted);

}  // namespace penloft::app::settings::window
