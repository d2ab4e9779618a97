/*
 * Turns a history view into screen geometry: tracks of frames, lanes with nodes, connectors, a
 * marker and axis ticks. layout first places each path's frames in units, then derives one
 * horizontal scale, and only then has the screen positions that lanes and connectors need. Paths
 * are laid in the order given, and a forked path reads its fork's position from the map filled by
 * the paths before it. A path, its track and its lane share one index. layout_for_pane runs
 * layout, works out the scroll that follows the content, and runs it again if that scroll differs.
 */
#include "penloft/shared/history_map/layout.h"

#include <algorithm>
#include <cmath>

#include "penloft/shared/history_map/axis_ticks.h"
#include "penloft/shared/history_map/paths.h"

namespace penloft::shared::history_map {

namespace {

using core::Step;
using core::Ulid;
using core::UlidHash;
using core::UlidSet;

constexpr float kMinSpacing = 36;
constexpr float kMaxSpacing = 72;
constexpr float kStartDotGap = 18;
constexpr float kOriginMarkGap = 30;
constexpr float kNodeBand = 300;
constexpr float kLabelGap = 12;
constexpr float kForkGap = 16;
constexpr float kMaxStepWidth = 120;
constexpr float kMinStepWidth = 4;
constexpr float kScrollTolerance = 0.01f;

// A path's frames with what is needed beside them: where each stands along the axis (steps
// without a time axis, pixels from the origin with one) and the step it shows, none for the
// working frame. Nodes are made from these only for the frames near the view.
struct LaidPath {
    // The three vectors run in parallel: index i is the same frame in each.
    std::vector<MapFrame> frames;
    std::vector<float> units;
    std::vector<const Step*> sources;
};

struct Geometry {
    float top = 0;
    float spacing = 0;
    float base = 0;
};

// Finds the row spacing and the y of row 0. path_count must be at least 1, or the unsigned
// subtraction wraps. With a time axis, height 400 and 3 paths, (400 − 36 − 130) / 2 = 117 is
// capped to 72, and the reference round((36 + 400 + 144) / 2) = 290 is kept, being less than 400 −
// 84 = 316.
Geometry vertical_geometry(bool has_scale, float height, size_t path_count) {
    const bool short_view = height < 220;
    Geometry geometry;
    geometry.top = has_scale ? 36 : 0;
    const float bottom = short_view ? 60 : 130;
    const float gaps = static_cast<float>(path_count - 1);
    geometry.spacing =
        std::min(kMaxSpacing,
                 std::max(kMinSpacing, (height - geometry.top - bottom) / std::max(gaps, 1.0f)));
    const float reference = std::round((geometry.top + height + gaps * geometry.spacing) / 2);
    geometry.base = std::min(reference, short_view ? height - 30 : height - 84);
    return geometry;
}

// Reads paths.front(), so the list must not be empty. True only when the first path is the current
// main one and its first step is both the current step and a load without a checkpoint; layout
// then puts the start point on that frame instead of 18 px before it.
bool starts_at_first_step(const core::HistoryView& view, const std::vector<MapPath>& paths) {
    const MapPath& first = paths.front();
    if (!first.main || first.id != view.current_path || first.steps.empty()) return false;
    const Step& step = *first.steps.front();
    return step.kind == core::StepKind::Load && !step.checkpoint && view.current_step &&
           step.id == view.current_step->id;
}

// The earliest shown moment, or none when every step is hidden.
std::optional<Moment> earliest_shown(const core::HistoryView& view, const UlidSet& hidden) {
    std::optional<Moment> earliest;
    for (const auto& [path, steps] : view.steps_by_path)
        for (const Step& step : steps)
            if (!hidden.contains(step.id) && (!earliest || step.at < *earliest)) earliest = step.at;
    return earliest;
}

// Hidden steps count here, unlike in earliest_shown, so hiding the newest steps does not shorten
// the time axis.
std::optional<Moment> latest_of_all(const core::HistoryView& view) {
    std::optional<Moment> latest;
    for (const auto& [path, steps] : view.steps_by_path)
        for (const Step& step : steps)
            if (!latest || step.at > *latest) latest = step.at;
    return latest;
}

Moment origin_moment(TimeScale scale, Moment earliest) {
    if (scale == TimeScale::Month || scale == TimeScale::Year) return month_start(earliest);
    return day_start(earliest);
}

// The end lies after `latest` even when that is itself a boundary: on the hour scale both 14:00
// and 14:59 give 15:00.
Moment end_moment(TimeScale scale, Moment latest) {
    switch (scale.value()) {
        case TimeScale::Hour:
            return add_seconds(hour_start(latest), 3600);
        case TimeScale::Day:
        case TimeScale::Week:
            return next_day(day_start(latest));
        case TimeScale::Month:
        case TimeScale::Year:
            break;
    }
    return next_month_start(month_start(latest));
}

// `recorded` is false although the frame carries the current step's id, which keeps it from being
// found as the point a path forks from or merges into.
MapFrame working_frame(const Step& current) {
    return MapFrame{std::nullopt, current.id, current.version, current.at, 0, false, true};
}

MapFrame recorded_frame(const Step& step, bool current) {
    MapFrame frame{std::nullopt, step.id, step.version, step.at, 0, true, current};
    if (step.checkpoint) frame.checkpoint = FrameCheckpoint{step.id, step.checkpoint->name};
    return frame;
}

// The order decides: no source means the working frame, and a checkpoint wins over the current
// mark, passing frame.current along instead.
NodeMark node_mark(const MapFrame& frame, const Step* source, bool at_start) {
    if (!source) return NodeMark{NodeMark::Current{frame.at, true}};
    if (frame.checkpoint)
        return NodeMark{NodeMark::Checkpoint{frame.step, frame.checkpoint->name, frame.at,
                                             source->merged.has_value(), frame.current}};
    if (frame.current) return NodeMark{NodeMark::Current{frame.at, !at_start}};
    return NodeMark{NodeMark::Plain{frame.at}};
}

// `view` and `hidden` are references, so both must outlive the use of this struct.
struct Inputs {
    const core::HistoryView& view;
    const UlidSet& hidden;
    std::optional<TimeScale> scale;
    double origin_offset = 0;
    bool at_start = false;
};

// The path's frames with their unit positions; enters the recorded steps that paths fork
// from or merge into (`linked`) into `positions`.
LaidPath lay_path(const Inputs& in, const MapPath& path, const UlidSet& linked,
                  StepPositions& positions) {
    const std::optional<Step>& current = in.view.current_step;
    const bool on_current_path = path.id == in.view.current_path && current.has_value();
    LaidPath laid;
    if (path.steps.empty()) {
        if (on_current_path) {
            laid.frames.push_back(working_frame(*current));
            laid.sources.push_back(nullptr);
        }
    } else {
        laid.frames.reserve(path.steps.size());
        laid.sources.reserve(path.steps.size());
        for (const Step* step : path.steps) {
            if (!in.hidden.empty() && in.hidden.contains(step->id)) continue;
            const bool is_current = on_current_path && step->id == current->id;
            // Loads without a checkpoint are left out unless current, so a path with steps can
            // still end up with no frames.
            if (step->kind == core::StepKind::Load && !step->checkpoint && !is_current) continue;
            laid.frames.push_back(recorded_frame(*step, is_current));
            laid.sources.push_back(step);
        }
    }

    std::optional<float> fork_position;
    if (path.forked_from) {
        const auto found = positions.find(*path.forked_from);
        if (found != positions.end()) fork_position = found->second;
    }
    laid.units.resize(laid.frames.size());
    for (size_t i = 0; i < laid.frames.size(); ++i) {
        if (!in.scale) {
            // Without a time axis frames are evenly spaced, starting one step after the fork: a
            // fork at 3 gives 4, 5, 6. A fork missing from `positions` counts as none, and the
            // path starts at 0.
            laid.units[i] = static_cast<float>(i) + (fork_position ? *fork_position + 1 : 0);
        } else {
            // The subtraction is done in double and narrowed afterwards, so two large offsets
            // close together keep their difference.
            laid.units[i] =
                static_cast<float>(in.scale->offset_of(laid.frames[i].at) - in.origin_offset);
        }
    }
    if (in.scale && fork_position && !laid.units.empty() &&
        laid.units.front() < *fork_position + kForkGap) {
        // Moves the whole path right, keeping its inner distances, so that its first frame stands
        // 16 px after the fork. With the fork at 200 and a first frame at 205, all frames move by
        // 11.
        const float shift = *fork_position + kForkGap - laid.units.front();
        for (float& unit : laid.units)
            unit += shift;
    }
    // Entered after the shift, so paths forking from here measure from the shifted position.
    if (!linked.empty()) {
        for (size_t i = 0; i < laid.frames.size(); ++i)
            if (laid.frames[i].recorded && linked.contains(laid.frames[i].step))
                positions[laid.frames[i].step] = laid.units[i];
    }
    return laid;
}

struct Horizontal {
    float step_width = 1;
    float left_margin = 0;
    float content_width = 0;
};

Horizontal horizontal_scale(const Inputs& in, const std::vector<LaidPath>& laid, Moment now,
                            Viewport viewport) {
    Horizontal horizontal;
    float extent_px = 0;
    if (!in.scale) {
        float extent = 0;
        for (const LaidPath& path : laid)
            for (const float unit : path.units)
                extent = std::max(extent, unit);
        // 128 is the 56 px margin plus the 72 px tail, so the content fills the view exactly
        // unless a limit applies: width 800 and extent 10 give 672 / 10 = 67.2 px a step and, at
        // zoom 1, a content width of 800. Zoom multiplies after the limits and can pass them.
        const float room = std::max(viewport.width - 128, kMaxStepWidth);
        horizontal.step_width =
            (extent > 0 ? std::min(kMaxStepWidth, std::max(kMinStepWidth, room / extent))
                        : kMaxStepWidth) *
            viewport.zoom;
        horizontal.left_margin = 56;
        extent_px = extent * horizontal.step_width;
        horizontal.content_width = horizontal.left_margin + extent_px + 72;
        return horizontal;
    }
    // step_width stays 1 here because units are already pixels. Half a view of padding at each end
    // lets the first and last moments be scrolled to the centre.
    horizontal.left_margin = 56 + viewport.width / 2;
    // Including `now` keeps it inside the content even when every step is older.
    const Moment latest = std::max(now, latest_of_all(in.view).value_or(now));
    const double end = in.scale->offset_of(end_moment(*in.scale, latest));
    extent_px = static_cast<float>(std::max(end - in.origin_offset, 1.0));
    horizontal.content_width = horizontal.left_margin + extent_px + 72 + viewport.width / 2;
    return horizontal;
}

MapConnector connector(float x0, float y0, float x1, float y1, float spacing, ConnectorKind kind) {
    const float rise = std::max(std::abs(y1 - y0), 1.0f);
    // The radius never exceeds the rise, so rise − radius cannot be negative. With spacing 72, x
    // from 100 to 116 and a rise of 72, the radius is 16 and 56 is left. Ends in reverse x order
    // get a radius of 1.
    const float radius = std::min({std::max(spacing, 1.0f), std::max(x1 - x0, 1.0f), rise});
    return MapConnector{x0, y0, x1, y1, radius, rise - radius, kind, 0};
}

MapLane lane_of(const MapTrack& track, const std::vector<const Step*>& sources, const MapPath& path,
                float width, std::optional<float> start_x, bool at_start, uint64_t& culled) {
    MapLane lane;
    // Nodes up to 300 px outside the view are kept; the others are only counted in `culled`, which
    // adds up over the lanes.
    const auto in_band = [&](const MapFrame& frame) {
        return frame.x >= -kNodeBand && frame.x <= width + kNodeBand;
    };
    lane.nodes.reserve(
        static_cast<size_t>(std::count_if(track.frames.begin(), track.frames.end(), in_band)));
    for (size_t f = 0; f < track.frames.size(); ++f) {
        const MapFrame& frame = track.frames[f];
        if (in_band(frame)) {
            lane.nodes.push_back(MapNode{node_mark(frame, sources[f], at_start), track.row, frame.x,
                                         track.y, track.main});
        } else {
            ++culled;
        }
    }
    lane.name = track.name;
    lane.row = track.row;
    lane.y = track.y;
    const float from = start_x ? std::min(*start_x, track.first_x) : track.first_x;
    // A negative width would put the upper bound of std::clamp under the lower one, which is
    // undefined.
    const float right = std::max(width, 0.0f);
    lane.x_start = std::clamp(from, 0.0f, right);
    lane.x_end = std::max(lane.x_start, std::clamp(track.last_x, 0.0f, right));
    lane.merged = path.merged_into.has_value();
    lane.main = track.main;
    if (!lane.main && !lane.nodes.empty() && lane.name) {
        // A merged lane is labelled in the middle of its visible stretch, any other 12 px after
        // its last kept node. With no node in the band there is no label.
        const float label_x =
            lane.merged ? (lane.x_start + lane.x_end) / 2 : lane.nodes.back().x + kLabelGap;
        lane.label = LaneLabel{*lane.name, label_x, lane.y, lane.merged};
    }
    return lane;
}

std::vector<MapConnector> connectors_of(const std::vector<MapPath>& paths,
                                        const std::vector<MapTrack>& tracks,
                                        const std::vector<MapLane>& lanes,
                                        const std::unordered_map<Ulid, Cell, UlidHash>& cells,
                                        float spacing) {
    const auto frame_x = [&](Cell cell) { return tracks[cell.track].frames[cell.frame].x; };
    // Gives none for a step that no track shows, such as a hidden one, so its connector is dropped
    // instead of indexing a frame that does not exist.
    const auto cell_of = [&](const Ulid& step) -> std::optional<Cell> {
        const auto cell = cells.find(step);
        if (cell == cells.end() || cell->second.track >= lanes.size()) return std::nullopt;
        return cell->second;
    };
    std::vector<MapConnector> made;
    for (size_t t = 0; t < paths.size(); ++t) {
        const MapLane& lane = lanes[t];
        if (paths[t].forked_from) {
            // A fork the map cannot draw leaves its lane without any connector.
            const std::optional<Cell> fork = cell_of(*paths[t].forked_from);
            if (!fork) continue;
            made.push_back(connector(frame_x(*fork), lanes[fork->track].y, lane.x_start, lane.y,
                                     spacing, ConnectorKind::Fork));
        }
        if (!paths[t].merged_into) continue;
        const std::optional<Cell> target = cell_of(*paths[t].merged_into);
        if (!target) continue;
        made.push_back(connector(lane.x_end, lane.y, frame_x(*target), lanes[target->track].y,
                                 spacing, ConnectorKind::Merge));
    }
    return made;
}

}  // namespace

// Accepts every byte: 0 and 1 have their own modes, and all others mean Fit.
FollowMode follow_mode_of(uint8_t byte) {
    if (byte == 0) return FollowMode::None;
    return byte == 1 ? FollowMode::Marker : FollowMode::Fit;
}

HistoryMapLayout layout(const core::HistoryView& view, std::optional<TimeScale> scale, Moment now,
                        Viewport viewport, std::optional<Cell> marker) {
    std::vector<MapPath> paths = history_map::paths(view);
    HistoryMapLayout result;
    if (paths.empty()) return result;

    const Geometry geometry = vertical_geometry(scale.has_value(), viewport.height, paths.size());
    const UlidSet hidden(view.hidden_steps.begin(), view.hidden_steps.end());
    Inputs in{view, hidden, scale, 0, starts_at_first_step(view, paths)};
    if (scale) {
        const Moment earliest = earliest_shown(view, hidden).value_or(now);
        in.origin_offset = scale->offset_of(origin_moment(*scale, earliest));
    }

    // Only the steps that paths fork from or merge into are ever looked up.
    UlidSet linked;
    for (const MapPath& path : paths) {
        if (path.forked_from) linked.insert(*path.forked_from);
        if (path.merged_into) linked.insert(*path.merged_into);
    }
    StepPositions positions;
    std::vector<LaidPath> laid;
    laid.reserve(paths.size());
    for (const MapPath& path : paths)
        laid.push_back(lay_path(in, path, linked, positions));
    // Runs after every path is laid, because `positions` is complete only then.
    const std::vector<uint32_t> rows = track_rows(paths, positions);
    std::unordered_map<Ulid, Cell, UlidHash> cells;
    for (uint32_t t = 0; t < laid.size() && !linked.empty(); ++t)
        for (uint32_t f = 0; f < laid[t].frames.size(); ++f)
            if (laid[t].frames[f].recorded && linked.contains(laid[t].frames[f].step))
                cells[laid[t].frames[f].step] = Cell{t, f};

    const Horizontal horizontal = horizontal_scale(in, laid, now, viewport);
    const auto screen_x = [&](float unit) {
        return unit * horizontal.step_width + horizontal.left_margin - viewport.scroll;
    };

    auto tracks = std::make_shared<std::vector<MapTrack>>();
    tracks->reserve(paths.size());
    for (size_t t = 0; t < paths.size(); ++t) {
        MapTrack track;
        track.path = paths[t].id;
        if (paths[t].forked_from) {
            const auto parent = cells.find(*paths[t].forked_from);
            if (parent != cells.end()) track.parent = parent->second;
        }
        for (size_t f = 0; f < laid[t].frames.size(); ++f)
            laid[t].frames[f].x = screen_x(laid[t].units[f]);
        // Only the frames move out; laid[t].sources stays behind, and lane_of reads it by the same
        // frame index.
        track.frames = std::move(laid[t].frames);
        track.name = paths[t].name;
        track.row = rows[t];
        // Row 0 lies on the baseline and higher rows go up the screen, where y is smaller.
        track.y = geometry.base - static_cast<float>(rows[t]) * geometry.spacing;
        if (!track.frames.empty()) {
            track.first_x = track.frames.front().x;
            track.last_x = track.frames.back().x;
        }
        track.main = paths[t].main;
        tracks->push_back(std::move(track));
    }

    const auto first_main = std::find_if(tracks->begin(), tracks->end(),
                                         [](const MapTrack& track) { return track.main; });
    // The start point and the origin mark exclude each other: this one needs no hidden steps, the
    // mark at least one.
    if (hidden.empty() && first_main != tracks->end() && !first_main->frames.empty())
        result.start = Point{first_main->first_x - (in.at_start ? 0 : kStartDotGap), first_main->y};

    const auto marker_at = [&](Cell cell) {
        const MapTrack& track = (*tracks)[cell.track];
        const MapFrame& frame = track.frames[cell.frame];
        return MapMarker{cell.track, cell.frame, frame, frame.x, track.y, track.main};
    };
    // A requested cell is used only if it exists in these tracks; otherwise the first current
    // frame in track order becomes the marker.
    if (marker && marker->track < tracks->size() &&
        marker->frame < (*tracks)[marker->track].frames.size()) {
        result.marker = marker_at(*marker);
    } else {
        for (uint32_t t = 0; t < tracks->size() && !result.marker; ++t)
            for (uint32_t f = 0; f < (*tracks)[t].frames.size(); ++f)
                if ((*tracks)[t].frames[f].current) {
                    result.marker = marker_at(Cell{t, f});
                    break;
                }
    }

    const float width = viewport.width;
    result.lanes.reserve(tracks->size());
    for (size_t t = 0; t < tracks->size(); ++t) {
        // The start dot belongs to the first main lane.
        const bool starts_here = tracks->begin() + static_cast<ptrdiff_t>(t) == first_main;
        result.lanes.push_back(
            lane_of((*tracks)[t], laid[t].sources, paths[t], width,
                    starts_here && result.start ? std::optional(result.start->x) : std::nullopt,
                    in.at_start, result.culled));
    }

    result.connectors = connectors_of(paths, *tracks, result.lanes, cells, geometry.spacing);

    if (!hidden.empty()) {
        const auto main_lane = std::find_if(result.lanes.begin(), result.lanes.end(),
                                            [](const MapLane& lane) { return lane.main; });
        if (main_lane != result.lanes.end())
            result.origin_mark = Point{main_lane->x_start - kOriginMarkGap, main_lane->y};
    }

    if (scale) {
        AxisTicks axis =
            axis_ticks(*scale, in.origin_offset, horizontal.left_margin, viewport.scroll, width);
        result.ticks = std::move(axis.ticks);
        result.pinned_label = std::move(axis.pinned_label);
        result.now_x = static_cast<float>(scale->offset_of(now) - in.origin_offset) +
                       horizontal.left_margin - viewport.scroll;
    }

    result.tracks = std::move(tracks);
    result.spacing = geometry.spacing;
    result.step_width = scale ? 0 : horizontal.step_width;
    result.content_width = horizontal.content_width;
    result.top = geometry.top;
    result.at_start = in.at_start;
    return result;
}

PaneLayout layout_for_pane(const core::HistoryView& view, std::optional<TimeScale> scale,
                           Moment now, Viewport viewport, std::optional<Cell> marker,
                           FollowMode follow) {
    HistoryMapLayout first = layout(view, scale, now, viewport, marker);
    if (follow == FollowMode::None) return PaneLayout{std::move(first), std::nullopt};

    std::optional<float> target;
    // With a time axis content_width is the view's width plus at least 129 px, so Fit goes on to
    // centre the marker. Without one, content that fits is centred on the middle of its outermost
    // points, counting frames whose nodes were culled too.
    if (follow == FollowMode::Fit && viewport.width >= first.content_width) {
        std::optional<float> low;
        std::optional<float> high;
        const auto widen = [&](float x) {
            low = std::min(low.value_or(x), x);
            high = std::max(high.value_or(x), x);
        };
        for (const MapTrack& track : *first.tracks)
            for (const MapFrame& frame : track.frames)
                widen(frame.x);
        if (first.start) widen(first.start->x);
        if (low) target = (*low + *high) / 2;
    } else if (first.marker) {
        target = first.marker->x;
    }
    if (!target) return PaneLayout{std::move(first), std::nullopt};

    // `target` is a screen x, and adding the old scroll makes it a content x: a marker at 600 with
    // scroll 100 and width 800 gives 600 + 100 − 400 = 300. Only a time axis bounds the result;
    // otherwise it may be negative, which is how narrow content gets centred.
    float scroll = *target + viewport.scroll - viewport.width / 2;
    if (scale)
        scroll =
            std::min(std::max(first.content_width - viewport.width, 0.0f), std::max(0.0f, scroll));
    // The first layout already stands at this scroll within the tolerance, so a second one is
    // spared.
    if (std::abs(scroll - viewport.scroll) <= kScrollTolerance)
        return PaneLayout{std::move(first), scroll};
    viewport.scroll = scroll;
    // Screen positions, culling and ticks all depend on the scroll, so everything is laid out
    // anew, with the same marker cell.
    return PaneLayout{layout(view, scale, now, viewport, marker), scroll};
}

}  // namespace penloft::shared::history_map
