// The scripted run's heading scale step: on a page with a heading at each of the first four
// levels and prose between them, one line per laid-out block with its type size, its row height,
// the air above it and its top. Main thread only; one task of the run.
#pragma once

#include <string>
#include <vector>

#include "penloft/app/tour/run.h"
#include "ui/core/task.h"

namespace penloft::app::tour::the_scale {

// One laid-out block as the step reads it.
struct Block {
    // 0 for prose.
    int heading_level = 0;
    float row_height = 0;
    float top = 0;
    size_t lines = 0;
};

// The block lines in order: "drive: scale  h1    30px type on 36px rows ·   0px of air above it
// · top    0". Headings of levels 1 to 3 are set in 30, 24 and 20 px type; deeper headings and
// prose in `body_size`. The air is measured from the bottom of the block before, a block with
// no lines counting one row.
std::vector<std::string> scale_lines(const std::vector<Block>& blocks, float body_size);

ui::Task<void> run(Run the_run);

}  // namespace penloft::app::tour::the_scale
