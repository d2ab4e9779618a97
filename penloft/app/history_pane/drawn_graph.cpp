/*
 * Looks up a map frame by its cell and picks strokes by kind, handing back pointers into existing
 * data instead of copies.
 */
#include "penloft/app/history_pane/drawn_graph.h"

namespace penloft::app::history_pane {

const shared::history_map::MapFrame* DrawnGraph::frame_at(shared::history_map::Cell cell) const {
    if (cell.track >= shared_tracks->size()) return nullptr;
    const auto& frames = (*shared_tracks)[cell.track].frames;
    return cell.frame < frames.size() ? &frames[cell.frame] : nullptr;
}

std::vector<const GraphStroke*> strokes_of_kind(const std::vector<GraphStroke>& strokes,
                                                StrokeKind kind) {
    // The pointers aim into `strokes`, so they dangle once that vector grows or goes away.
    std::vector<const GraphStroke*> found;
    found.reserve(4);
    for (const GraphStroke& stroke : strokes)
        if (stroke.kind == kind) found.push_back(&stroke);
    return found;
}

}  // namespace penloft::app::history_pane
