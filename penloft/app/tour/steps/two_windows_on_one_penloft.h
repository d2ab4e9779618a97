// The scripted run's step with two windows on one document: a second window opened from the
// first, then each window acts in turn (typing, a new choice point and the next take of it,
// typing above the other window's caret, a split and its undo) and both windows' lines show that
// they agree; at last the second window goes and the first types alone. Main thread only; one
// task of the run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "penloft/app/tour/run.h"
#include "ui/core/task.h"

namespace penloft::app::tour::two_windows_on_one_penloft {

// At most eight characters of `text` after char offset `caret`; empty at or past the end.
std::string chars_after(std::string_view text, uint64_t caret);

// The first 18 characters and the last 14, quoted and joined by "…"; a text shorter than 14
// characters is its own tail.
std::string head_and_tail(std::string_view text);

// "drive: two <label padded to 9> <letter> · <chars> chars · caret <offset> · <n> takes · <n> rows
// · drawn [<block lengths>] in <n> spans · <head>…<tail>". Does not wait.
void window_line(const ui::Entity<app::shell::Shell>& shell, std::string_view label,
                 std::string_view letter, ui::App& app);

ui::Task<void> run(Run the_run);

}  // namespace penloft::app::tour::two_windows_on_one_penloft
