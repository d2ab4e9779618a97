// A past version read back: the step makes a word italic, keeps the document's version, takes
// the italic off and turns the word's paragraph into a bulleted item, then has the window show
// the kept version. It prints where the reading drew its list markers, and whether the word is
// italic in the reading and at the head and whether the head's paragraph became a bullet.
// Main thread only.
#pragma once

#include <cstdint>
#include <span>

#include "penloft/app/tour/run.h"
#include "ui/core/task.h"
#include "ui/text/text_run.h"

namespace penloft::app::tour::a_past_list {

// Prints the marker lines and the marks line, or the not-drawn line; removes its fixture.
ui::Task<void> run(Run run);

// Whether the word at bytes [start, end) of a block is italic in the block's runs: every run
// that overlaps it is, and at least one does.
bool italic_over(std::span<const ui::TextRun> runs, uint64_t start, uint64_t end);

}  // namespace penloft::app::tour::a_past_list
