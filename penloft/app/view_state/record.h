// What is remembered of one document's window: the height of the second panel of its pane
// split, and every other member its entry in "view-state.json" held, kept as read. Plain value.
#pragma once

#include <optional>
#include <vector>

#include "penloft/core/format/json_value.h"

namespace penloft::app::view_state {

struct Record {
    // Absent until the split has been resized.
    std::optional<float> pane_height;
    // The entry's other members, in the order read, written back unchanged.
    std::vector<core::format::JsonValue::Member> kept;

    bool empty() const { return !pane_height && kept.empty(); }
    // Heights compare as floats; kept members by their values.
    friend bool operator==(const Record& a, const Record& b);
};

}  // namespace penloft::app::view_state
