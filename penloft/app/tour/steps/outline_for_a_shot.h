// Arranging the document so that the outline pane shows headings at two levels, a paragraph and
// a choice point opened on its takes with the caret in the take in use, for a screen capture;
// the heading changes are undone afterwards. Works on the document the window holds. Main
// thread only; one task that the main script awaits.
#pragma once

#include "penloft/app/tour/run.h"
#include "ui/core/task.h"

namespace penloft::app::tour::outline_for_a_shot {

// Makes the second paragraph row a level-1 heading and the fourth a level-2 one with their
// chords, puts the caret in the take in use (one nested deeper than three levels when there is
// one), prints "drive: shot   the caret is in …" and the outline labelled "shot", announces the
// capture, then presses the undo chord until no heading is left, at most four times, and prints
// "drive: shot   undone · <n> headings left".
ui::Task<void> run(Run run);

}  // namespace penloft::app::tour::outline_for_a_shot
