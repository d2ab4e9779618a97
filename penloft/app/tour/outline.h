// The scripted run's outline probe: what the window's outline pane holds and whether the tree
// it draws still agrees with its rows. Reads the Shell and its outline pane, changes nothing.
// Main thread only, between the run's awaits.
#pragma once

#include <string_view>

#include "ui/core/entity.h"

namespace penloft::app::shell {
class Shell;
}
namespace ui {
class App;
}

namespace penloft::app::tour::shell {

// "drive: <label> outline <n> rows, <n> drawn, <n> stale, <n> issues · the caret is in <title>",
// the tree's selection, one line per stale tree item and one line per row. A window without an
// outline pane is a broken invariant of the run.
void print_outline(const ui::Entity<app::shell::Shell>& shell, std::string_view label,
                   ui::App& app);

}  // namespace penloft::app::tour::shell
