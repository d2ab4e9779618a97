// Dragging list rows and list item rows of the outline pane with the pointer, one after the
// other, and reporting where the pane draws the drop line for each and the list level it offers.
// Opens a fixture with lists three levels deep, drops after each drag, undoes the last drop and
// removes the fixture's file. Main thread only; one task that the main script awaits.
#pragma once

#include "penloft/app/tour/run.h"
#include "ui/core/task.h"

namespace penloft::app::tour::drag_a_list {

// Prints the outline, then for each of three drags "drive: lists  <name> <source>: <where the
// line was>" and the outline after its drop, and the outline after the undo.
ui::Task<void> run(Run run);

}  // namespace penloft::app::tour::drag_a_list
