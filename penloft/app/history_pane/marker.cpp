// The marker: placing it, and the six keys that move it along and across the tracks as the
// last paint drew them.
#include <utility>

#include "penloft/app/history_pane/history_pane.h"
#include "penloft/shared/history_map/queries.h"

namespace penloft::app::history_pane {

namespace {

namespace map = shared::history_map;

// The nearest frame after (step 1) or before (step -1) `from` on its track carrying a
// checkpoint.
std::optional<map::Cell> checkpoint_along(const std::vector<map::MapTrack>& tracks, map::Cell from,
                                          int step) {
    if (from.track >= tracks.size()) return std::nullopt;
    const auto& frames = tracks[from.track].frames;
    // Without this check, a backward walk from one past the end would start on the last frame:
    // with five frames and `from.frame` 5, `f` begins at 4, a valid index, though the start is no
    // cell of the track. A forward walk from there is stopped at once by the loop's own bound.
    if (step < 0 && from.frame >= frames.size()) return std::nullopt;
    // The index is signed so that stepping back from frame 0 gives -1 and ends the loop. The walk
    // starts one step away, so a checkpoint on `from` itself is passed over: with checkpoints on
    // frames 1 and 4, going back from 4 finds 1, and going back from 1 finds none.
    for (int64_t f = static_cast<int64_t>(from.frame) + step;
         f >= 0 && f < static_cast<int64_t>(frames.size()); f += step) {
        if (frames[static_cast<size_t>(f)].checkpoint) {
            return map::Cell{from.track, static_cast<uint32_t>(f)};
        }
    }
    return std::nullopt;
}

}  // namespace

void HistoryPane::place_marker(map::Cell cell, ui::Context<HistoryPane>& cx) {
    if (marker_ == cell) return;
    // While `marker_` is empty, the cell marked by the last paint counts as the marker's place, so
    // choosing that cell changes nothing and emits nothing.
    if (!marker_ && drawn_->marker && drawn_->marker->cell == cell) return;
    marker_ = cell;
    cx.notify();
    // The marker is stored even where the last paint has no frame at the cell; the event is then
    // left out, as it needs the frame's step.
    if (const map::MapFrame* frame = drawn_->frame_at(cell)) {
        cx.emit(MarkerPlaced{.step = frame->step, .current = frame->current});
    }
}

// The search starts from the marker as painted, not from `marker_`, so the keys also work while
// `marker_` is empty. When `find` gives no cell, the marker stays where it is.
template <class Find>
void HistoryPane::move_drawn_marker(Find find, ui::Context<HistoryPane>& cx) {
    // The record is held, so that placing the marker cannot drop the tracks being read.
    const DrawnCell drawn = drawn_;
    if (!drawn->marker) return;
    const std::optional<map::Cell> found = find(*drawn->shared_tracks, drawn->marker->cell);
    if (found) place_marker(*found, cx);
}

void HistoryPane::marker_back(ui::Context<HistoryPane>& cx) {
    move_drawn_marker(
        [](const std::vector<map::MapTrack>& tracks, map::Cell at) -> std::optional<map::Cell> {
            if (at.frame == 0 || at.track >= tracks.size()) return std::nullopt;
            return map::Cell{at.track, at.frame - 1};
        },
        cx);
}

void HistoryPane::marker_on(ui::Context<HistoryPane>& cx) {
    move_drawn_marker(
        [](const std::vector<map::MapTrack>& tracks, map::Cell at) -> std::optional<map::Cell> {
            // The track test has to come first, as it guards the index after it. With five frames,
            // frame 3 moves on to 4, and frame 4 stays, since 4 + 1 reaches the size.
            if (at.track >= tracks.size() || at.frame + 1 >= tracks[at.track].frames.size()) {
                return std::nullopt;
            }
            return map::Cell{at.track, at.frame + 1};
        },
        cx);
}

void HistoryPane::marker_checkpoint_back(ui::Context<HistoryPane>& cx) {
    move_drawn_marker(
        [](const std::vector<map::MapTrack>& tracks, map::Cell at) {
            return checkpoint_along(tracks, at, -1);
        },
        cx);
}

void HistoryPane::marker_checkpoint_on(ui::Context<HistoryPane>& cx) {
    move_drawn_marker(
        [](const std::vector<map::MapTrack>& tracks, map::Cell at) {
            return checkpoint_along(tracks, at, 1);
        },
        cx);
}

void HistoryPane::marker_up(ui::Context<HistoryPane>& cx) {
    move_drawn_marker(
        [](const std::vector<map::MapTrack>& tracks, map::Cell at) {
            return map::marker_to_track(tracks, at, map::MarkerDirection::Up);
        },
        cx);
}

void HistoryPane::marker_down(ui::Context<HistoryPane>& cx) {
    move_drawn_marker(
        [](const std::vector<map::MapTrack>& tracks, map::Cell at) {
            return map::marker_to_track(tracks, at, map::MarkerDirection::Down);
        },
        cx);
}

}  // namespace penloft::app::history_pane
