// The scripted run's Context Bar step: with the caret in a fork it prints the bar the window lays
// out, and the window's key hint, as the takes step, the stack and the comparison open and
// close, the caret leaves for prose, a word and a sweep into the fork are selected, and the bar
// is switched off and on in the settings. Main thread only; one task of the run.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "penloft/app/context_bar/items.h"
#include "penloft/app/tour/run.h"
#include "ui/core/task.h"

namespace penloft::app::tour::the_context_bar {

// "<item> <item> … (<width>px)": a button by its text ("[Select]" when disabled), the count
// "2 of 3", "|", "⋯(<labels>)" for the buttons that did not fit, "×"; "no bar" without a row.
std::string bar_text(const std::optional<context_bar::Row>& row);

// "drive: bar    <label padded to 7> <bar text> · hint Some(\"…\")|None"; a window that has gone
// prints "no bar" and "None". Does not wait.
void print_bar(const ui::Entity<app::shell::Shell>& shell, ui::WindowId window,
               std::string_view label, const ui::AsyncApp& app);

ui::Task<void> run(Run the_run);

}  // namespace penloft::app::tour::the_context_bar
