// The scripted run's last step: a second window opened on the run's document, then the welcome
// sheet shown over the first window, each followed by a line that counts the open windows. It
// answers nothing and closes nothing. Main thread only; one task of the run.
#pragma once

#include <string_view>
#include <vector>

#include "penloft/app/tour/run.h"
#include "ui/core/task.h"

namespace penloft::app::tour::the_close_button {

// "drive: close   <label> · no close button here · windows open <n>".
void print_windows(std::string_view label, const ui::AsyncApp& app);

// Whether `after` holds a window that `before` does not, in whatever order either lists them.
bool opened_another(const std::vector<ui::WindowId>& before,
                    const std::vector<ui::WindowId>& after);

ui::Task<void> run(Run run);

}  // namespace penloft::app::tour::the_close_button
