// The menu on the history map: a right-click on a past named checkpoint, what the menu offers
// there, naming the checkpoint again through the naming field, and continuing from it. Part of
// the history-view walk; leaves the window on a new path that begins at that checkpoint. Main
// thread only.
#pragma once

#include <optional>

#include "penloft/app/history_pane/drawn_graph.h"
#include "penloft/app/tour/run.h"
#include "penloft/shared/history_map/model.h"
#include "ui/core/task.h"

namespace penloft::app::tour::the_menu_on_the_map {

ui::Task<void> run(Run run);

// The first frame, track by track, that carries a named checkpoint, is not the head and stands
// strictly inside the graph's width; none when the map shows no such frame.
std::optional<shared::history_map::Cell> past_named_checkpoint(
    const history_pane::DrawnGraph& graph);

}  // namespace penloft::app::tour::the_menu_on_the_map
