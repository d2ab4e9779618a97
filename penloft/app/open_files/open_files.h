// Paths the desktop asks the running program to open: each goes to a document window, which
// decides whether it needs a new window. Main thread only.
#pragma once

#include <filesystem>

#include "ui/core/app.h"
#include "ui/window/window_id.h"

namespace penloft::app::open_files {

// The active document window opens `path` as a file opened from it. With no document window
// active, the fallback window (start-up's first) does: in place only while it is pristine, else
// in a window of its own. With the fallback gone, the first open document window does, and with
// none at all the file gets a new window.
void open_path_in_active_window(const std::filesystem::path& path, ui::WindowId fallback,
                                ui::App& app);

}  // namespace penloft::app::open_files
