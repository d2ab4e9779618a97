// Lays a history view out as the history map the history pane draws: a track per path stacked
// upwards from the main path, a frame per shown step placed one step apart or along a time axis,
// with lanes, nodes, connectors, the marker and the axis. Pure: it reads the view and keeps
// nothing; main thread (the pane's layout pass).
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "penloft/core/history/history_view.h"
#include "penloft/shared/history_map/model.h"
#include "penloft/shared/history_map/time_scale.h"

namespace penloft::shared::history_map {

// Without a scale the frames stand one step apart; `marker` is where the pane's marker stands,
// and falls back to the current frame when it names no frame.
HistoryMapLayout layout(const core::HistoryView& view, std::optional<TimeScale> scale, Moment now,
                        Viewport viewport, std::optional<Cell> marker);

enum class FollowMode : uint8_t { None = 0, Marker = 1, Fit = 2 };
// The pane keeps the mode as a byte: 0 none, 1 marker, anything else fit.
FollowMode follow_mode_of(uint8_t byte);

struct PaneLayout {
    HistoryMapLayout layout;
    // Where the pane should scroll to; the layout was made there, or within 0.01 px of it.
    std::optional<float> scroll;
};

// The layout, scrolled when asked so that the marker, or the whole map when it fits the view,
// stands in the middle.
PaneLayout layout_for_pane(const core::HistoryView& view, std::optional<TimeScale> scale,
                           Moment now, Viewport viewport, std::optional<Cell> marker,
                           FollowMode follow);

}  // namespace penloft::shared::history_map
