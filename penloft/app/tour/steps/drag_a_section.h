// Moving a whole chapter by dragging its heading's row in the outline pane with the pointer: the
// last chapter is lifted, carried to the head of the outline and dropped, and the move is undone
// with the undo chord. Opens a fixture of its own and removes its file when it ends. Main thread
// only; one task that the main script awaits.
#pragma once

#include <string>

#include "penloft/app/tour/run.h"
#include "ui/core/task.h"

namespace penloft::app::tour::drag_a_section {

// Prints the outline and the chapter order before, what the pane carries and where its drop line
// stands just before the drop, and the outline and chapter order after the drop and after the
// undo.
ui::Task<void> run(Run run);

// The texts of the document's headings in order, joined with ", ".
std::string headings(const Run& run);

}  // namespace penloft::app::tour::drag_a_section
