// The scripted run's welcome step: it opens the welcome sheet over the window, prints what the
// sheet lists and who holds the keyboard, then presses tab and escape and prints each time who
// holds the keyboard and whether the sheet is still open. Main thread only; one task of the run.
#pragma once

#include "penloft/app/tour/run.h"
#include "ui/core/task.h"

namespace penloft::app::tour::the_welcome {

// "drive: welcome  the caret has the keyboard <b> · welcome <b> · telemetry <b> · the file holds
// <settings text on one line | (no file)>"; nothing when the window has gone.
void probe(ui::WindowId window, const ui::Entity<app::shell::Shell>& shell,
           const ui::AsyncApp& app);

ui::Task<void> run(Run the_run);

}  // namespace penloft::app::tour::the_welcome
