// The scripted run's exporting step: three single exports of the window's document (Markdown,
// plain text, Word) into a folder of the step's own, which must leave the modified state alone;
// then the Export All pane, opened as its menu entry opens it, walked with the keyboard, one take
// unchecked and every combination of the checked takes exported. The folder is removed at the
// end. Main thread only; one task of the run.
#pragma once

#include <string>
#include <string_view>

#include "penloft/app/tour/run.h"
#include "ui/core/task.h"

namespace penloft::app::tour::exporting {

// "drive: <label> export pane shown <b> · comments shown <b> · <n> rows, <n> takes, <n>
// unchecked · <format> · <n|no> files · into <destination>".
std::string export_pane_line(const app::shell::Shell& shell, std::string_view label, ui::App& app);

ui::Task<void> run(Run run);

}  // namespace penloft::app::tour::exporting
