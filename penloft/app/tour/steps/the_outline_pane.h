// The outline pane steps of the scripted run: showing and hiding the pane with its chord, and
// opening and shutting every row through the pane's two actions. Neither changes the text.
// Main thread only; each is one task that the main script awaits.
#pragma once

#include "penloft/app/tour/run.h"
#include "ui/core/task.h"

namespace penloft::app::tour::the_outline_pane {

// Presses "ctrl-cmd-s" twice, each time printing "drive: toggle outline showing|away".
ui::Task<void> toggle(Run run);

// Expands every row, then collapses them, printing the rows shown before and after each, then
// the outline labelled "folds".
ui::Task<void> rows(Run run);

}  // namespace penloft::app::tour::the_outline_pane
