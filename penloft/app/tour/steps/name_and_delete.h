// Naming and deleting from the outline pane, with the pane's own operations: naming a choice
// point and one of its takes, adding a take and deleting one, and deleting a paragraph through
// its row's menu entry; each deletion is undone. Both work on the document the window holds.
// Main thread only; each is one task that the main script awaits.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "penloft/app/tour/run.h"
#include "ui/core/task.h"

namespace penloft::app::tour::name_and_delete {

// Names the first choice point with a take not in use "the arrival" and that take "spare", adds
// a take to the choice point, deletes the named take and undoes the deletion, printing the
// pane's naming target, the take and row counts and the outline after each change. Prints
// nothing when every choice point shows its only take or there is none.
ui::Task<void> run(Run run);

// Deletes the first paragraph that has a block row either side through its row's "Delete
// Paragraph" entry, checks that both neighbours stay, and undoes the deletion.
ui::Task<void> paragraph(Run run);

// The label of the block row right after the first block row labelled `label`; none when there
// is no such row or it is the last block row.
std::optional<std::string> block_after(const Run& run, std::string_view label);

}  // namespace penloft::app::tour::name_and_delete
