// The scripted run's comments step: on a page of three paragraphs it writes a comment and a
// reply, reads, resolves, shows and reopens it, adds a second comment by the writer, steps
// through the comments, moves the keyboard and hides the pane, printing after each action what
// the document holds and what the comments pane shows. Main thread only; one task of the run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "penloft/app/tour/run.h"
#include "penloft/core/session/anchored_comment.h"
#include "ui/core/task.h"

namespace penloft::app::tour::comments {

// The comment as the pane line lists it: its body quoted, then " resolved" when it is, then
// " +<n> reply" when it has replies (the word stays singular).
std::string entry_text(const core::AnchoredComment& comment);

// The char range of the phrase's first occurrence in `text`; [0, length) when it is absent.
std::pair<uint64_t, uint64_t> phrase_range(std::string_view text, std::string_view phrase);

// "drive: <label> comments [<entries>] · <n> entries · read <body> · band <flag> · showing
// resolved <flag> · <n> washes · caret <offset>", read from the Shell, its comments pane and its
// document view in one pass. Does not wait.
void print_pane(const ui::Entity<app::shell::Shell>& shell, std::string_view label, ui::App& app);

ui::Task<void> run(Run the_run);

}  // namespace penloft::app::tour::comments
