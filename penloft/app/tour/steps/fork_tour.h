// The scripted run's fork walk: the caret goes from the document's start through every fork with
// the next-fork key, once past the last, back to the first with the previous-fork key and once
// before it, and each stop is checked against where one press should have left it. It does not
// edit the document. Main thread only; one task of the run.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "penloft/app/tour/run.h"
#include "ui/core/task.h"

namespace penloft::app::tour::fork_tour {

// Where the caret stands among the forks the view shows, by index in their first-shown order;
// none outside every listed fork.
using ForkPosition = std::optional<size_t>;

// The position plus one, or "none".
std::string fork_number(ForkPosition position);

// Whether each visited position is one fork on from the one before it: from none to the first
// fork, then the next index, held at the last of `fork_count` forks.
bool one_fork_at_a_time(std::span<const ForkPosition> visited, size_t fork_count);

ui::Task<void> run(Run the_run);

}  // namespace penloft::app::tour::fork_tour
