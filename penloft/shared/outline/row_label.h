// The label of an outline pane row: what the entry is, then its text and detail, as in
// "Heading 2: Arrival" or "2 takes: Arrival: overnight". Pure function; any thread.
#pragma once

#include <string>

#include "penloft/shared/outline/entry.h"

namespace penloft::shared::outline {

std::string row_label(const OutlineEntry& entry);

}  // namespace penloft::shared::outline
