// The history's paths as the history map draws them: each path with its steps in drawing order,
// the paths in map order, and the row each path's track takes. Pure; any thread, the view read
// only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "penloft/core/history/history_view.h"

namespace penloft::shared::history_map {

struct MapPath {
    std::optional<core::Ulid> forked_from;
    std::optional<core::Ulid> merged_into;
    core::Ulid id;
    // Into the view the list was built from: the list lives no longer than that view.
    std::vector<const core::Step*> steps;
    std::optional<std::string> name;
    // The position in the list until the layout gives it the track's row.
    uint32_t row = 0;
    // Began from nothing.
    bool main = false;
};

// Every path that holds a step, the current path and the root path (the first that began from
// nothing), depth first from the root through its forks, then the rest in the history's order.
// Each path's steps follow their parent links, a parent before its children. Empty when no path
// holds a step.
std::vector<MapPath> paths(const core::HistoryView& view);
size_t path_count(const core::HistoryView& view);

// Where along the axis the layout put each step it drew.
using StepPositions = std::unordered_map<core::Ulid, float, core::UlidHash>;

// One row per path, every row different: the paths that began from nothing come first, the
// first of them on row 0; each fork sits directly above the path it forked from (later forks
// nearer to it), and forks the map does not place are stacked on top.
std::vector<uint32_t> track_rows(const std::vector<MapPath>& paths, const StepPositions& positions);

}  // namespace penloft::shared::history_map
