// The scripted run's step that leaves a fork ending a paragraph with escape: on a fixture of its
// own, the caret goes out of the fork's text without changing the document's length or blocks, a
// second escape leaves it there, and an undo is reported. The fixture stays open in the window;
// its file is removed. Main thread only; one task of the run.
#pragma once

#include "penloft/app/tour/run.h"
#include "ui/core/task.h"

namespace penloft::app::tour::leave_a_variant_that_ends_a_paragraph {

ui::Task<void> run(Run the_run);

}  // namespace penloft::app::tour::leave_a_variant_that_ends_a_paragraph
