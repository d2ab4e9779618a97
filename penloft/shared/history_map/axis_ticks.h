// The ticks along the history map's time axis for the visible range, and the label of the period
// the view's left edge lies in, pinned there while its own tick is out of sight. Pure; any
// thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "penloft/shared/history_map/model.h"
#include "penloft/shared/history_map/time_scale.h"

namespace penloft::shared::history_map {

struct AxisTicks {
    // In time order.
    std::vector<AxisTick> ticks;
    std::optional<std::string> pinned_label;
};

// Visits at most 2000 candidate moments from 300 px left of the view to 300 px right of it,
// whatever the scale or width. `origin_offset` is the offset of the layout's origin moment.
AxisTicks axis_ticks(TimeScale scale, double origin_offset, float left_margin, float scroll,
                     float width);

// What the pinned label is as wide as: 7.5 px a character (not a byte), 24 px beside.
float pinned_label_width(std::string_view text);

}  // namespace penloft::shared::history_map
