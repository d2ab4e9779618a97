// The text of "view-state.json": one object from document key to entry. Reading refuses the
// whole text over any fault in it (the caller then starts empty); writing is pretty-printed,
// two spaces a level, without a line end after the last brace. Any thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "penloft/app/view_state/record.h"

namespace penloft::app::view_state {

using Entries = std::map<std::string, Record, std::less<>>;

// None for text that is no such object: not UTF-8, not JSON, not an object of objects, a
// "pane_height" that is neither a number nor null, or one given twice in an entry. A key given
// twice at the top level keeps its later entry.
std::optional<Entries> read_entries(std::string_view text);

std::string write_entries(const Entries& entries);

}  // namespace penloft::app::view_state
