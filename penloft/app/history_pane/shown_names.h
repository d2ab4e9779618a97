// The history as the graph lays it out: the writer's history with every checkpoint and path
// name cut to what a label can show, so that a name of a megabyte is not copied into the map at
// every frame. Pure; main thread.
#pragma once

#include <memory>

#include "penloft/core/history/history_view.h"

namespace penloft::app::history_pane {

// More characters than any label of the graph keeps.
inline constexpr size_t kShownNameRoom = 64;

std::shared_ptr<const core::HistoryView> with_shown_names(const core::HistoryView& view);

}  // namespace penloft::app::history_pane
