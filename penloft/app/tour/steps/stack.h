// The scripted run's stack step: the take stack opens beside the letter on a fork with an
// unnamed take the letter is not showing, the next-take key walks the letter's take along every
// row and back, a press in the words of another row takes the keyboard there and typing changes
// that row alone, the row's Select puts its take in the letter and undo takes it back, the
// comparison and the stack swap places, and escape leaves the stack open while its key puts it
// away. Main thread only; one task of the run.
#pragma once

#include <optional>
#include <span>

#include "penloft/app/tour/run.h"
#include "penloft/core/model/document.h"
#include "penloft/shared/text/document_text.h"
#include "ui/core/task.h"

namespace penloft::app::tour::stack {

// The fork the step works on: the first fork of more than two takes that has an unnamed take
// other than the one in use, else the first fork with such a take; none when no fork has one.
std::optional<core::Ulid> fork_with_unnamed_take(std::span<const shared::AlternativeRegion> spans,
                                                 const core::Document& document);

ui::Task<void> run(Run the_run);

}  // namespace penloft::app::tour::stack
