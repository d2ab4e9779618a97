// The scripted run's clipboard round trip, inside the marked words step: it copies the marked
// paragraph and reports which forms reached the clipboard, then pastes two foreign clipboards,
// one with HTML and one with RTF beside the plain text, reads the mark each brought and undoes
// each paste; at the end the clipboard holds what it held before. Main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "penloft/app/tour/run.h"
#include "penloft/core/model/marks.h"
#include "ui/core/entity.h"
#include "ui/core/task.h"

namespace penloft::canvas::document {
class DocumentView;
}

namespace penloft::app::tour::the_clipboard {

// The marks over the whole selection, or before the caret when nothing is selected.
std::vector<core::Mark> selection_marks(const penloft::canvas::document::DocumentView& view);
// "emphasis, strong, underline, deleted" in that order, those present; "plain" for none.
std::string mark_names(std::span<const core::Mark> marks);

// Copies characters [0, length) of the view's text, then pastes and undoes the two foreign
// clipboards at its end.
ui::Task<void> run(Run the_run, ui::Entity<penloft::canvas::document::DocumentView> view,
                   uint64_t length);

}  // namespace penloft::app::tour::the_clipboard
