// Choosing a take from the outline pane, as a click on its row would: the first take row that
// is not the take in use is revealed and activated. Main thread only; it does not wait.
#pragma once

#include <optional>

#include "penloft/app/tour/run.h"
#include "penloft/core/model/ulid.h"

namespace penloft::app::tour {

// Prints "drive: click  outline row <n>: the alternative beside the one in use" (or that the pane
// shows none) and answers the fork whose take it activated.
std::optional<core::Ulid> click_alternative_row(const Run& run);

// The take rows of the pane that belong to `fork`; 0 without a fork.
size_t count_alternative_rows(const Run& run, const std::optional<core::Ulid>& fork);

}  // namespace penloft::app::tour
