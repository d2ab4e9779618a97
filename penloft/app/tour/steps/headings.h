// The scripted run's headings step: on the third paragraph of the letter the heading keys make a
// heading of level 1, lower it twice, raise it once and make it a paragraph again, five undos put
// it back, and "## " typed at the start of two paragraphs makes headings that undo takes back.
// After each change it prints what the caret's block has become. Main thread only; one task of
// the run.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "penloft/app/tour/run.h"
#include "penloft/canvas/blocks.h"
#include "ui/core/task.h"

namespace penloft::app::tour::headings {

// What the probe says of the caret's block: "a paragraph, at the body size" without a level,
// else the level's type size and row height and the air the canvas left above the first drawn
// heading of that level (no decimals), or that the canvas has not drawn one.
std::string heading_text(std::optional<uint8_t> level, std::span<const penloft::canvas::BlockLayout> drawn,
                         float body_size, float body_row);

// "drive: <label> <heading text>" for the window's document view.
void print_heading(const Run& run, std::string_view label);

ui::Task<void> run(Run the_run);

}  // namespace penloft::app::tour::headings
