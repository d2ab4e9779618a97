// The scripted run's import step: a short Markdown file with three levels of heading and a hard
// line break, written beside the run's other files and opened in the window, must become a new
// document without a file of its own. The Markdown file is removed afterwards; the imported
// document stays in the window. Main thread only; one task of the run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "penloft/app/tour/run.h"
#include "ui/core/task.h"

namespace penloft::app::tour::import_a_markdown_file {

// The file's bytes.
extern const std::string_view kMarkdown;

// "1, 2, 3", or "none" for no heading.
std::string heading_levels(const std::vector<uint8_t>& levels);

// Prints "drive: importing <path>", then "drive: import titled … · <n> blocks · headings … ·
// path … · modified …" for what the window holds after the open.
ui::Task<void> run(Run run);

}  // namespace penloft::app::tour::import_a_markdown_file
