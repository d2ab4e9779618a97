// The scripted run's alternatives list step: the list opens over the fork at the caret, a row
// ghosts its take into the prose without touching the document, enter takes it and one undo puts
// it back, escape leaves the letter byte for byte as it was and the keyboard with the canvas,
// and a named take shows its name in the list. Every change it makes is undone. Main thread
// only; one task of the run.
#pragma once

#include <span>
#include <string>

#include "penloft/app/tour/run.h"
#include "penloft/shared/alternatives/entries.h"
#include "ui/core/task.h"

namespace penloft::app::tour::alternatives_list {

// The rows as the list shows them, joined with ", ": "<name> / <text>" for a named take, the
// text alone otherwise.
std::string rows_text(std::span<const shared::alternatives::AlternativeEntry> rows);

ui::Task<void> run(Run the_run);

}  // namespace penloft::app::tour::alternatives_list
