// The scripted run's outline probe: what the window's outline pane holds and whether the tree
// it draws still agrees with its rows, and the walk of the pane's selection onto a row with the
// arrow keys. Main thread only, between the run's awaits.
#pragma once

#include <string>
#include <string_view>

#include "penloft/app/tour/run.h"
#include "ui/core/entity.h"
#include "ui/core/task.h"

namespace penloft::app::shell {
class Shell;
}
namespace penloft::app::outline {
class Outline;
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

// The labels of the outline's context menu for the first row of three kinds, one line each:
// "drive: rclick an alternative offers …" (a take's row), "… a variant      offers …" (a choice
// point's) and "… a paragraph    offers …", labels joined by " · ", or "no row of that kind".
void print_outline_row_menus(const ui::Entity<app::shell::Shell>& shell, ui::App& app);

// The window's outline pane; a window without one is a broken invariant of the run.
ui::Entity<app::outline::Outline> outline_pane(const ui::Entity<app::shell::Shell>& shell,
                                               ui::App& app);

// Opens the row's ancestors and settles, then presses "up" once per row the pane holds and
// "down" once per shown row above it, back to back, and settles again: the tree's selection
// ends on the row (on the first row when the tree does not show it).
ui::Task<void> walk_outline(Run run, std::string row_id);

}  // namespace penloft::app::tour::shell
