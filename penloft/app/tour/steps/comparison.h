// The scripted run's comparison step: the second column opens beside the letter on the fork at
// the caret and closes again, follows the caret from a nested fork to the one around it and on
// to a third, cycles the take it compares, stays open over prose and escape, gives its take to
// the letter with select (one undo puts the letter back) and opens nothing in prose. The letter
// is left as it was found. Main thread only; one task of the run.
#pragma once

#include <optional>
#include <span>

#include "penloft/app/tour/run.h"
#include "penloft/core/model/ulid.h"
#include "ui/core/task.h"

namespace penloft::app::tour::comparison {

// Closed, or open on a fork showing one of its takes.
struct Compared {
    core::Ulid fork;
    core::Ulid take;
    bool operator==(const Compared&) const = default;
};
using ComparisonState = std::optional<Compared>;

// The 1-based place of the compared take among the takes it cycles; 0 when closed or when the
// list does not hold it.
size_t cycle_position(const ComparisonState& state, std::span<const core::Ulid> cycled);

ui::Task<void> run(Run the_run);

}  // namespace penloft::app::tour::comparison
