// The scripted run's audition step: in the outline pane the selection walks the take rows of
// one fork and "space" makes each take the live one in turn; every change is undone, escape
// gives the keyboard back, and the document is as it was. Main thread only; one task of the run.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "penloft/app/tour/run.h"
#include "penloft/core/model/ulid.h"
#include "penloft/shared/outline/entry.h"
#include "ui/core/task.h"

namespace penloft::app::tour::audition_with_space {

struct ForkWithTakes {
    core::Ulid fork;
    // Its take rows' nodes, in row order.
    std::vector<core::Ulid> takes;
    // The row after the fork's, where the next search goes on.
    size_t next = 0;
};

// The next fork row at or after `from` with at least two take rows; none when the rows run out.
std::optional<ForkWithTakes> next_fork_with_takes(
    size_t from, std::span<const shared::outline::OutlineEntry> rows);

// The fork the step walks: the first with three takes or more, else the first with two.
std::optional<ForkWithTakes> fork_to_walk(std::span<const shared::outline::OutlineEntry> rows);

ui::Task<void> run(Run the_run);

}  // namespace penloft::app::tour::audition_with_space
