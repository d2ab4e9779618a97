/*
 * Answers questions about a laid-out map by index and by pixel. Pointer hits and marker moves both
 * choose a track first, using `covers` for its horizontal reach, and then take the nearest frame
 * on it. The history questions walk frames backwards to find checkpoints, and `frame_step` gathers
 * the results into one value that can later tell where a new path would continue. A cell passed in
 * is checked against the tracks first, and one out of range gives an empty result.
 */
#include "penloft/shared/history_map/queries.h"

#include <algorithm>
#include <cmath>

#include "penloft/shared/history_map/labels.h"

namespace penloft::shared::history_map {

namespace {

// How far beside a track's line and ends a point still hits it.
constexpr float kHitBand = 18;

bool holds(const std::vector<MapTrack>& tracks, Cell cell) {
    return cell.track < tracks.size() && cell.frame < tracks[cell.track].frames.size();
}

bool covers(const std::vector<MapTrack>& tracks, const MapTrack& track, float x) {
    float from = track.first_x;
    // The stretch between the fork frame and the first frame counts as part of the track: with the
    // fork at 60 and the first frame at 100, the reach starts at 42.
    if (track.parent && holds(tracks, *track.parent)) {
        const float parent_x = tracks[track.parent->track].frames[track.parent->frame].x;
        if (!std::isnan(parent_x)) from = std::min(from, parent_x);
    }
    return x >= from - kHitBand && x <= track.last_x + kHitBand;
}

std::optional<uint32_t> nearest_frame(const MapTrack& track, float x) {
    std::optional<uint32_t> nearest;
    float best = 0;
    for (uint32_t f = 0; f < track.frames.size(); ++f) {
        const float distance = std::abs(track.frames[f].x - x);
        // `best` starts at 0, which no distance can beat, so the first frame is taken through
        // `!nearest`; the strict `<` then keeps the earlier frame on a tie.
        if (!nearest || distance < best) {
            nearest = f;
            best = distance;
        }
    }
    return nearest;
}

std::optional<SinceCheckpoint> checkpoint_back_from(const MapTrack& track, uint32_t from) {
    // Visits `from` itself and then down to 0 without the unsigned index wrapping: from 2 it reads
    // frames 2, 1, 0.
    for (uint32_t k = from + 1; k-- > 0;) {
        const MapFrame& frame = track.frames[k];
        if (!frame.checkpoint) continue;
        SinceCheckpoint::Name name = SinceCheckpoint::Unnamed{};
        if (frame.checkpoint->name) name = *frame.checkpoint->name;
        return SinceCheckpoint{frame.checkpoint->id, std::move(name), from - k, frame.at};
    }
    return std::nullopt;
}

}  // namespace

std::optional<Cell> node_at(const std::vector<MapTrack>& tracks, Point point) {
    std::optional<uint32_t> chosen;
    float best = 0;
    for (uint32_t t = 0; t < tracks.size(); ++t) {
        const float distance = std::abs(tracks[t].y - point.y);
        // A NaN distance fails this test too.
        if (!(distance <= kHitBand) || !covers(tracks, tracks[t], point.x)) continue;
        if (!chosen || distance < best) {
            chosen = t;
            best = distance;
        }
    }
    if (!chosen) return std::nullopt;
    // The distance in x is not limited here: a point in the middle of a 200 px gap between two
    // frames still finds one of them.
    const std::optional<uint32_t> frame = nearest_frame(tracks[*chosen], point.x);
    if (!frame) return std::nullopt;
    return Cell{*chosen, *frame};
}

std::optional<Cell> marker_to_track(const std::vector<MapTrack>& tracks, Cell marker,
                                    MarkerDirection direction) {
    if (!holds(tracks, marker)) return std::nullopt;
    const float x = tracks[marker.track].frames[marker.frame].x;
    const uint32_t row = tracks[marker.track].row;
    std::vector<uint32_t> candidates;
    for (uint32_t t = 0; t < tracks.size(); ++t)
        if (direction == MarkerDirection::Up ? tracks[t].row > row : tracks[t].row < row)
            candidates.push_back(t);
    if (candidates.empty()) return std::nullopt;
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](uint32_t a, uint32_t b) { return tracks[a].row < tracks[b].row; });
    // Puts the nearest row first in both directions: from row 3 going down, rows 1, 2 become 2, 1.
    if (direction == MarkerDirection::Down) std::reverse(candidates.begin(), candidates.end());
    const auto covering = std::find_if(candidates.begin(), candidates.end(),
                                       [&](uint32_t t) { return covers(tracks, tracks[t], x); });
    // When no track in that direction reaches the marker's x, the nearest row is taken anyway and
    // the marker moves sideways to its closest frame.
    const uint32_t chosen = covering != candidates.end() ? *covering : candidates.front();
    const std::optional<uint32_t> frame = nearest_frame(tracks[chosen], x);
    if (!frame) return std::nullopt;
    return Cell{chosen, *frame};
}

std::optional<SinceCheckpoint> last_checkpoint(const std::vector<MapTrack>& tracks, Cell cell) {
    if (!holds(tracks, cell)) return std::nullopt;
    const MapTrack& track = tracks[cell.track];
    if (auto found = checkpoint_back_from(track, cell.frame)) return found;
    const MapFrame& asked = track.frames[cell.frame];
    if (track.parent) {
        const Cell parent = *track.parent;
        if (parent.track >= tracks.size()) return std::nullopt;
        const MapTrack& parent_track = tracks[parent.track];
        if (parent.frame < parent_track.frames.size()) {
            if (auto found = checkpoint_back_from(parent_track, parent.frame)) {
                // Adds the way along this track to the steps already counted on the parent, plus
                // one for going from the fork frame to frame 0. A checkpoint two frames before the
                // fork and a recorded frame 3 give 2 + 3 + 1 = 6; an unrecorded working frame is
                // no step and adds no extra one.
                found->steps += cell.frame + (asked.recorded ? 1 : 0);
                return found;
            }
        }
    }
    return SinceCheckpoint{core::Ulid{}, SinceCheckpoint::HistoryStart{}, 0, asked.at};
}

std::string SinceCheckpoint::label(Moment now) const {
    if (std::holds_alternative<HistoryStart>(name)) return "the first draft";
    std::string text = time_label(at, now);
    if (const std::string* named = std::get_if<std::string>(&name)) text += " \u00b7 " + *named;
    // Zero steps means the frame is the checkpoint itself, so nothing is appended.
    if (steps == 1) {
        text += " \u00b7 1 step on";
    } else if (steps >= 2) {
        text += " \u00b7 " + std::to_string(steps) + " steps on";
    }
    return text;
}

std::optional<FrameStep> frame_step(const std::vector<MapTrack>& tracks, Cell cell) {
    if (!holds(tracks, cell)) return std::nullopt;
    const MapTrack& track = tracks[cell.track];
    const MapFrame& frame = track.frames[cell.frame];
    FrameStep made;
    // `k` is lowered before the body runs, so the frame's own checkpoint is skipped and frame 0
    // finds none.
    for (uint32_t k = cell.frame; k-- > 0;) {
        if (track.frames[k].checkpoint) {
            made.previous_checkpoint = track.frames[k].checkpoint->id;
            break;
        }
    }
    if (!track.main) made.path = track.path;
    made.checkpoint = frame.checkpoint;
    // Unlike `previous_checkpoint`, this counts the frame's own checkpoint: on a checkpoint frame
    // it names that one, with 0 steps.
    made.since = last_checkpoint(tracks, cell);
    made.step = frame.step;
    made.version = frame.version;
    made.track_name = track.name;
    made.x = frame.x;
    made.y = track.y;
    made.recorded = frame.recorded;
    made.current = frame.current;
    made.main = track.main;
    return made;
}

ContinuePoint FrameStep::continue_point(const vorn::Frontiers& current_version) const {
    // An older frame continues from its own recorded version; the current frame uses the
    // document's version instead, which may differ from the one recorded.
    if (!current) return ContinueFrom{version, previous_checkpoint};
    if (!checkpoint) return ContinueFrom{current_version, std::nullopt};
    // Compared as the lists of heads they are, in their order.
    if (current_version.ids() == version.ids()) return AlreadyAtCheckpoint{};
    return ContinueFrom{current_version, checkpoint->id};
}

}  // namespace penloft::shared::history_map
