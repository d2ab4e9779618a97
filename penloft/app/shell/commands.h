// The window commands of a document window and their routing. Each command reaching the
// application is answered by one document window: the active one, else the one last active while
// still open. Closed windows drop out of the routing. Main thread only.
#pragma once

#include <optional>
#include <string_view>

#include "penloft/app/actions/actions.h"
#include "ui/core/app.h"

namespace penloft::app::shell {

// Makes `window`, a document window just opened, one that the window commands can reach; the
// application's listeners are installed with the first window.
void register_window_commands(ui::App& app, ui::Window& window);

// The document window that answers a window command now: the active window when it is an open
// document window, else the open document window that was active last, else the last opened.
std::optional<ui::WindowId> command_window(ui::App& app);

}  // namespace penloft::app::shell
