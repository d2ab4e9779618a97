// The About window: a dialog that names the program and its version, over a document window.
// Main thread only.
#pragma once

#include <string_view>

#include "ui/kit/dialog.h"

namespace penloft::app::startup::about {

inline constexpr std::string_view kVersionLine = "Version 0.3.2 (c634ef2)";

// Builds the dialog into `dialog`: 320 pixels wide, with the icon, "Penloft", the version and
// the copyright line. The icon is decoded once per process.
ui::Dialog render(ui::Dialog dialog, ui::Window& window, ui::App& app);

}  // namespace penloft::app::startup::about
