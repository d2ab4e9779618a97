// The scripted run's spelling mark step: on a correct sentence of its own it counts the spelling
// waves, types a misspelling and counts them while the word is still at the caret and again
// after the space that ends it, prints the checker's guesses for the word, then switches
// checking while typing off and on and counts the waves and the menus each time. Main thread
// only; one task of the run.
#pragma once

#include "penloft/app/tour/run.h"
#include "ui/core/task.h"

namespace penloft::app::tour::the_spelling_mark {

ui::Task<void> run(Run the_run);

}  // namespace penloft::app::tour::the_spelling_mark
