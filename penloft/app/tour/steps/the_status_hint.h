// The scripted run's status hint step: with the caret in a fork it prints the window's key hint
// as the take stack, the comparison, the outline, the history (with a past version read) and the
// find bar open and close. Main thread only; one task of the run.
#pragma once

#include <string_view>

#include "penloft/app/tour/run.h"
#include "ui/core/task.h"

namespace penloft::app::tour::the_status_hint {

// "drive: hint   <label padded to 7> Some(\"<hint>\")", or "None" when the window shows no hint
// or has gone. Does not wait.
void print_hint(const ui::Entity<app::shell::Shell>& shell, ui::WindowId window,
                std::string_view label, const ui::AsyncApp& app);

ui::Task<void> run(Run the_run);

}  // namespace penloft::app::tour::the_status_hint
