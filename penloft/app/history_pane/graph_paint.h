// Turns a recorded history graph into the window's scene: strokes, dots, rings, the pills'
// boxes and notch, the marker, and the texts shaped while recording. Main thread, paint phase.
#pragma once

#include <optional>
#include <vector>

#include "penloft/app/history_pane/drawn_graph.h"
#include "penloft/app/history_pane/graph_record.h"
#include "ui/paint/scene_builder.h"
#include "ui/text/shaped_line.h"

namespace penloft::app::history_pane {

// `lines` holds the shaped form of each of `graph.texts`, in order (none where shaping failed).
void paint_graph(const DrawnGraph& graph, const GraphLook& look,
                 const std::vector<std::optional<ui::ShapedLine>>& lines, ui::SceneBuilder& scene);

}  // namespace penloft::app::history_pane
