// A parsed JSON value written back as text, for files that carry keys they do not read. Floats
// are written in their shortest round-trip form and stay floats. Any thread.
#pragma once

#include <string>

#include "penloft/core/format/json_value.h"

namespace penloft::app::updates {

// Two spaces a level, members on their own lines, "{}" and "[]" when empty; `level` is the
// nesting depth the value starts at.
void append_pretty_json(std::string& out, const core::format::JsonValue& value, int level);

}  // namespace penloft::app::updates
