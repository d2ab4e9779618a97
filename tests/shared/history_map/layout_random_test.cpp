// Random histories with several paths, checkpoints and hidden steps, laid out at random sizes
// and scrolls on every scale. PENLOFT_HISTORY_MAP_SEEDS="first count" runs other seeds.
#include <cmath>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "../../core/seed_runs.h"
#include "map_support.h"
#include "penloft/shared/history_map/axis_ticks.h"
#include "penloft/shared/history_map/layout.h"
#include "penloft/shared/history_map/queries.h"

namespace penloft::shared::history_map {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

// Step ids count up from 1 without gaps in the order the steps are stored, so step n is found at
// steps[n - 1].
core::HistoryView random_view(std::mt19937& random) {
    // Draws from 0 to n - 1. n must not be 0, because n - 1 would wrap around to the largest
    // 32-bit value.
    const auto below = [&](uint32_t n) {
        return std::uniform_int_distribution<uint32_t>(0, n - 1)(random);
    };
    // Seconds between steps: minutes at most, or up to days, or up to months.
    const int64_t gaps[] = {300, 86'400 * 3, 86'400 * 60};
    const int64_t gap = gaps[below(3)];
    const uint64_t path_count = 1 + below(6);
    std::vector<core::Path> paths;
    std::vector<core::Step> steps;
    // Indexed by path number, which starts at 1, so the first slot stays empty.
    std::vector<std::vector<uint64_t>> on_path(path_count + 1);
    uint64_t next_step = 1;
    for (uint64_t p = 1; p <= path_count; ++p) {
        std::optional<uint64_t> fork;
        std::optional<uint64_t> parent;
        // Forks come from an earlier path's step; now and then a path begins from nothing, or
        // after a step no path holds.
        if (p > 1 && below(5) != 0 && !steps.empty()) {
            // The fork is also the parent of the path's first step, which ties the new path to the
            // earlier one.
            fork = steps[below(static_cast<uint32_t>(steps.size()))].id.lo;
            parent = fork;
        } else if (p > 1 && below(3) == 0) {
            // At most 6 paths of 12 steps give ids up to 72, so 9999 never names a real step. The
            // parent stays empty here.
            fork = 9999;
        }
        paths.push_back(make_path(
            p, fork,
            below(2) ? std::optional<std::string>("path " + std::to_string(p)) : std::nullopt));
        // A path starts at the time of the step it forks from, so time never runs backwards along
        // it. The 9999 case has to be left out, as it would index past the end of steps.
        Moment at = fork && *fork != 9999 ? steps[*fork - 1].at
                                          : utc(2026, 1, 1, static_cast<int>(below(24)));
        // About one path in four has no steps at all; the others have 1 to 12.
        const uint32_t length = below(4) == 0 ? 0 : 1 + below(12);
        for (uint32_t i = 0; i < length; ++i) {
            // The gap can be 0, so neighbouring steps may share a moment.
            at = add_seconds(at, std::uniform_int_distribution<int64_t>(0, gap)(random));
            core::Step step = make_step({next_step, p, parent, at});
            if (below(4) == 0)
                step = with_checkpoint(std::move(step),
                                       below(2) ? std::optional<std::string>("cp") : std::nullopt);
            if (i == 0 && below(4) == 0) step = as_load(std::move(step));
            if (below(10) == 0) step.merged = sid(1);
            steps.push_back(step);
            on_path[p].push_back(next_step);
            parent = next_step;
            ++next_step;
        }
    }
    const uint64_t current_path = 1 + below(static_cast<uint32_t>(path_count));
    std::optional<uint64_t> current;
    // The current step is the last one on the current path. If that path is empty, it is some step
    // of another path or none, which gives layouts where the current step lies off the current
    // path.
    if (!on_path[current_path].empty())
        current = on_path[current_path].back();
    else if (!steps.empty() && below(2))
        current = steps[below(static_cast<uint32_t>(steps.size()))].id.lo;
    core::HistoryView view = make_view(std::move(paths), std::move(steps), current_path, current);
    // About a quarter of the histories hide steps, each with a chance of one in three. Forks and
    // the current step can be among them.
    if (below(4) == 0)
        for (uint64_t n = 1; n < next_step; ++n)
            if (below(3) == 0) view.hidden_steps.push_back(sid(n));
    return view;
}

// Returns nothing when every rule holds, otherwise all the faults found, joined into one text. The
// 0.01 tolerances allow for float rounding.
std::optional<std::string> check_layout(const HistoryMapLayout& laid, Viewport viewport,
                                        bool timed) {
    std::ostringstream fault;
    if (laid.tracks->empty()) return std::nullopt;
    // The margins alone (56 + 72 + half the view on either side) and at least 1 px of time.
    if (timed && !(laid.content_width >= viewport.width + 129 - 0.01f))
        fault << "the content is narrower than the view and its margins; ";
    if (laid.now_x.has_value() != timed) fault << "now is drawn without a time axis; ";
    const std::vector<MapTrack>& tracks = *laid.tracks;
    // Every pair is compared, not just neighbours, so the check does not depend on the order of
    // the tracks.
    for (size_t a = 0; a < tracks.size(); ++a)
        for (size_t b = a + 1; b < tracks.size(); ++b)
            if (tracks[a].row == tracks[b].row ||
                std::abs(tracks[a].y - tracks[b].y) < laid.spacing - 0.01f)
                fault << "tracks " << a << " and " << b << " overlap; ";
    for (size_t i = 1; i < laid.ticks.size(); ++i)
        if (!(laid.ticks[i].x > laid.ticks[i - 1].x))
            fault << "ticks " << i - 1 << " and " << i << " overlap; ";
    // The pinned label covers the view from x 0 to its own width. A tick may stand there, but it
    // must not carry a label.
    if (laid.pinned_label) {
        const float width = pinned_label_width(*laid.pinned_label);
        for (const AxisTick& tick : laid.ticks)
            if (tick.label && tick.x < width)
                fault << "label " << *tick.label << " under the pinned one; ";
    }
    uint64_t frames = 0;
    uint64_t nodes = 0;
    // Lanes and tracks run in parallel, so index t means the same track in both.
    for (size_t t = 0; t < tracks.size(); ++t) {
        frames += tracks[t].frames.size();
        nodes += laid.lanes[t].nodes.size();
        const MapLane& lane = laid.lanes[t];
        if (lane.x_start < 0 || lane.x_end > viewport.width || lane.x_end < lane.x_start)
            fault << "lane " << t << " leaves the view; ";
        for (uint32_t f = 0; f < tracks[t].frames.size(); ++f) {
            const MapFrame& frame = tracks[t].frames[f];
            // Looking up the very point where a frame is drawn must lead back to its track. The x
            // is compared instead of the frame index, since frames at the same x cannot be told
            // apart by position.
            const std::optional<Cell> hit = node_at(tracks, {frame.x, tracks[t].y});
            if (!hit || hit->track != t || tracks[t].frames[hit->frame].x != frame.x)
                fault << "frame " << t << "/" << f << " is not found where it is drawn; ";
            const std::optional<Cell> above =
                marker_to_track(tracks, {static_cast<uint32_t>(t), f}, MarkerDirection::Up);
            // Rows grow downwards, so a marker moved up must land on a smaller row. No result just
            // means that there is nothing to move to.
            if (above && tracks[above->track].row <= tracks[t].row)
                fault << "up from " << t << " goes down; ";
        }
    }
    // Each frame is either drawn as a node or counted as culled, so the two sums must match.
    if (nodes + laid.culled != frames) fault << "frames lost between nodes and culled; ";
    if (laid.marker &&
        laid.marker->x !=
            (*laid.tracks)[laid.marker->track_index].frames[laid.marker->frame_index].x)
        fault << "the marker is not on its frame; ";
    if (fault.str().empty()) return std::nullopt;
    return fault.str();
}

TEST(HistoryMapLayoutRandom, TracksTicksAndQueriesAgreeOnEveryScale) {
    core::test::expect_seeds_hold(
        "PENLOFT_HISTORY_MAP_SEEDS", 60, [](uint32_t seed) -> std::optional<std::string> {
            // Each seed gets its own generator, so a failing seed can be replayed alone.
            std::mt19937 random(seed);
            const core::HistoryView view = random_view(random);
            std::uniform_real_distribution<float> width(120, 1600);
            std::uniform_real_distribution<float> height(120, 900);
            std::uniform_real_distribution<float> zoom(0.25f, 4);
            // The time is fixed to keep runs repeatable. Long histories can pass this date, so now
            // may fall before some of the steps.
            const Moment now = utc(2026, 9, 1);
            // The empty entry stands for a layout without a time axis.
            std::vector<std::optional<TimeScale>> scales{std::nullopt};
            for (const TimeScale scale : kTimeScales)
                scales.push_back(scale);
            for (const std::optional<TimeScale> scale : scales) {
                Viewport viewport{width(random), height(random), zoom(random), 0};
                // This layout at scroll 0 only supplies the content width, from which the random
                // scroll below is drawn. That range starts 200 px before the content, so views
                // beyond its left edge are covered as well.
                const HistoryMapLayout whole = layout(view, scale, now, viewport, {});
                viewport.scroll = std::uniform_real_distribution<float>(
                    -200, std::max(whole.content_width, 1.0f))(random);
                const PaneLayout pane =
                    layout_for_pane(view, scale, now, viewport, {},
                                    follow_mode_of(static_cast<uint8_t>(random() % 3)));
                if (pane.scroll) viewport.scroll = *pane.scroll;
                if (auto fault = check_layout(pane.layout, viewport, scale.has_value()))
                    return std::string(scale ? scale->name() : "no scale") + ": " + *fault;
            }
            return std::nullopt;
        });
}

}  // namespace
}  // namespace penloft::shared::history_map
