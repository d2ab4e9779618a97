// The scripted run's marked words step: on a paragraph of its own it lays emphasis, strong,
// underline and deleted on words with their keys, reports any mark that was refused, describes
// the type styles each marked word was drawn with, counts the spelling waves, and hands the
// paragraph to the clipboard round trip. Main thread only; one task of the run.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "penloft/app/tour/run.h"
#include "ui/core/task.h"
#include "ui/text/text_run.h"

namespace penloft::app::tour::marked_words {

// How the runs overlapping [start, end) (bytes of the block) were drawn: the styles every one of
// them carries, of "italic", "bold", "underlined" and "struck through" ("plain" for none), and
// how many there are: "italic, bold over 1 run(s)".
std::string drawn_as(std::span<const ui::TextRun> runs, std::pair<uint64_t, uint64_t> word);

ui::Task<void> run(Run the_run);

}  // namespace penloft::app::tour::marked_words
