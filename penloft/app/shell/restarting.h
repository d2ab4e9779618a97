// The pending restart: a global marker that the update notice sets when the writer restarts to
// finish an update. The last document window to close restarts the application instead of
// quitting it; a close that was a step of it and is cancelled or fails abandons it. Main thread.
#pragma once

#include "ui/core/app.h"

namespace penloft::app::menus {

struct Restarting {};

}  // namespace penloft::app::menus

namespace penloft::app::shell {

// Removes the marker when it is set.
void abandon_restart(ui::App& app);

// Registers the observer of closed windows that ends the application once its last window has
// closed: it restarts, once, when the marker is set, and quits otherwise. Keep the subscription
// for the application's life.
ui::Subscription end_after_last_window(ui::App& app);

}  // namespace penloft::app::shell
