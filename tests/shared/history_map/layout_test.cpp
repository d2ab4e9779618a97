#include "penloft/shared/history_map/layout.h"

#include <limits>

#include <gtest/gtest.h>

#include "map_support.h"

namespace penloft::shared::history_map {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

const Moment kNow = utc(2026, 1, 5, 12);

Moment minutes(int n) {
    return utc(2026, 1, 5, 9, n);
}

core::Step at_minute(uint64_t n, uint64_t path, std::optional<uint64_t> parent, int minute) {
    return make_step({n, path, parent, minutes(minute)});
}

// A trunk of `count` steps numbered from 1, one a minute from 09:00, the last one current.
core::HistoryView trunk(uint64_t count) {
    std::vector<core::Step> steps;
    for (uint64_t n = 1; n <= count; ++n)
        steps.push_back(
            at_minute(n, 1, n > 1 ? std::optional(n - 1) : std::nullopt, static_cast<int>(n)));
    return make_view({make_path(1)}, std::move(steps), 1, count);
}

// Paths 1 to n, each forked from the first step of the trunk, one step each.
core::HistoryView fan(uint64_t n) {
    std::vector<core::Path> paths{make_path(1)};
    std::vector<core::Step> steps{at_minute(1, 1, {}, 0)};
    for (uint64_t p = 2; p <= n; ++p) {
        paths.push_back(make_path(p, 1));
        steps.push_back(at_minute(p, p, 1, static_cast<int>(p)));
    }
    return make_view(std::move(paths), std::move(steps), 1, 1);
}

std::vector<uint64_t> frame_steps(const MapTrack& track) {
    std::vector<uint64_t> found;
    for (const MapFrame& frame : track.frames)
        found.push_back(frame.step.lo);
    return found;
}

TEST(HistoryMapLayout, AViewWithoutPathsIsLaidOutEmpty) {
    const core::HistoryView view = make_view({make_path(1)}, {}, 1);
    for (const std::optional<TimeScale> scale : {std::optional<TimeScale>(), {TimeScale::Day}}) {
        const HistoryMapLayout laid = layout(view, scale, kNow, {800, 400, 1, 0}, Cell{0, 0});
        EXPECT_FALSE(laid.marker);
        EXPECT_TRUE(laid.lanes.empty());
        EXPECT_TRUE(laid.ticks.empty());
        EXPECT_FALSE(laid.now_x);
        ASSERT_NE(laid.tracks, nullptr);
        EXPECT_TRUE(laid.tracks->empty());
        EXPECT_EQ(laid.content_width, 0);
        EXPECT_EQ(laid.top, 0);
    }
}

TEST(HistoryMapLayout, TracksAreSpacedWithinTheViewsHeight) {
    const struct {
        uint64_t paths;
        float height;
        std::optional<TimeScale> scale;
        float spacing;
        float base;
    } cases[] = {
        {1, 400, TimeScale::Day, 72, 218},
        // Below 220 px the bottom reserve is 60 and the lowest line H − 30.
        {3, 219, std::nullopt, 72, 182},
        {3, 220, std::nullopt, 45, 136},
        {6, 400, TimeScale::Hour, 46.8f, 316},
        {12, 300, std::nullopt, 36, 216},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.paths << " paths at " << c.height);
        const HistoryMapLayout laid =
            layout(fan(c.paths), c.scale, kNow, {800, c.height, 1, 0}, {});
        EXPECT_FLOAT_EQ(laid.spacing, c.spacing);
        EXPECT_EQ(laid.top, c.scale ? 36 : 0);
        ASSERT_EQ(laid.tracks->size(), c.paths);
        for (const MapTrack& track : *laid.tracks)
            EXPECT_FLOAT_EQ(track.y, c.base - static_cast<float>(track.row) * c.spacing);
        EXPECT_EQ(laid.tracks->front().row, 0u);
    }
}

TEST(HistoryMapLayout, StepWidthFitsTheStepsIntoTheView) {
    const struct {
        uint64_t steps;
        float width;
        float zoom;
        float step_width;
    } cases[] = {
        {1, 800, 1, 120},
        {1, 800, 0.5f, 60},
        // Room max(200 − 128, 120) over an extent of 10 steps.
        {11, 200, 1, 12},
        {11, 200, 2, 24},
        {1001, 800, 1, 4},
        {3, 800, 1, 120},
    };
    for (const auto& c : cases) {
        const HistoryMapLayout laid =
            layout(trunk(c.steps), std::nullopt, kNow, {c.width, 400, c.zoom, 0}, {});
        EXPECT_FLOAT_EQ(laid.step_width, c.step_width) << c.steps << " steps";
        EXPECT_FLOAT_EQ(laid.content_width,
                        56 + static_cast<float>(c.steps - 1) * c.step_width + 72);
        EXPECT_FLOAT_EQ(laid.tracks->front().frames.back().x,
                        56 + static_cast<float>(c.steps - 1) * c.step_width);
    }
}

TEST(HistoryMapLayout, LoadStepsShowOnlyWhenMarkedOrCurrent) {
    // 1 is a load the document stands on; 2 a plain load; 3 a marked, unnamed load.
    const core::HistoryView view =
        make_view({make_path(1)},
                  {as_load(at_minute(1, 1, {}, 1)), as_load(at_minute(2, 1, 1, 2)),
                   with_checkpoint(as_load(at_minute(3, 1, 2, 3))), at_minute(4, 1, 3, 4)},
                  1, 1);
    const HistoryMapLayout laid = layout(view, std::nullopt, kNow, {800, 400, 1, 0}, {});
    EXPECT_EQ(frame_steps(laid.tracks->front()), (std::vector<uint64_t>{1, 3, 4}));
    EXPECT_TRUE(laid.at_start);
    // At the start the dot sits on the first frame and the current frame is not emphasised.
    ASSERT_TRUE(laid.start);
    EXPECT_FLOAT_EQ(laid.start->x, laid.tracks->front().first_x);
    const auto& mark = laid.lanes.front().nodes.front().mark.value;
    ASSERT_TRUE(std::holds_alternative<NodeMark::Current>(mark));
    EXPECT_FALSE(std::get<NodeMark::Current>(mark).emphasis);
    ASSERT_TRUE(
        std::holds_alternative<NodeMark::Checkpoint>(laid.lanes.front().nodes[1].mark.value));

    core::HistoryView moved = view;
    moved.current_step = moved.steps_by_path.at(pid(1))[3];
    const HistoryMapLayout later = layout(moved, std::nullopt, kNow, {800, 400, 1, 0}, {});
    EXPECT_EQ(frame_steps(later.tracks->front()), (std::vector<uint64_t>{3, 4}));
    EXPECT_FALSE(later.at_start);
    EXPECT_FLOAT_EQ(later.start->x, later.tracks->front().first_x - 18);
    EXPECT_TRUE(std::get<NodeMark::Current>(later.lanes.front().nodes.back().mark.value).emphasis);
}

TEST(HistoryMapLayout, AnEmptyCurrentPathShowsAWorkingFrameTheMarkerFallsBackTo) {
    const core::HistoryView view = make_view({make_path(1), make_path(2, 1)},
                                             {at_minute(1, 1, {}, 1), at_minute(2, 1, 1, 2)}, 2, 2);
    const HistoryMapLayout laid = layout(view, std::nullopt, kNow, {800, 400, 1, 0}, Cell{1, 5});
    ASSERT_EQ(laid.tracks->size(), 2u);
    const MapTrack& working = (*laid.tracks)[1];
    ASSERT_EQ(working.frames.size(), 1u);
    EXPECT_FALSE(working.frames[0].recorded);
    EXPECT_TRUE(working.frames[0].current);
    EXPECT_EQ(working.frames[0].step, sid(2));
    // The trunk's step 2 is not current there: the document is on path 2.
    EXPECT_FALSE((*laid.tracks)[0].frames[1].current);
    ASSERT_TRUE(laid.marker);
    EXPECT_EQ(laid.marker->track_index, 1u);
    EXPECT_EQ(laid.marker->frame_index, 0u);
    EXPECT_FLOAT_EQ(laid.marker->y, working.y);
    // A marker the pane names is kept.
    EXPECT_EQ(layout(view, std::nullopt, kNow, {800, 400, 1, 0}, Cell{0, 0}).marker->frame_index,
              0u);
    EXPECT_EQ(layout(view, std::nullopt, kNow, {800, 400, 1, 0}, Cell{0, 0}).marker->track_index,
              0u);
}

TEST(HistoryMapLayout, AForkStartsAfterTheFrameItForkedFrom) {
    // Path 2 forks from step 2 (09:02) with a first step stamped 09:01, before its fork.
    const core::HistoryView view =
        make_view({make_path(1), make_path(2, 2, "side")},
                  {at_minute(1, 1, {}, 1), at_minute(2, 1, 1, 2), at_minute(3, 1, 2, 3),
                   at_minute(4, 2, 2, 1), at_minute(5, 2, 4, 10)},
                  1, 3);
    const HistoryMapLayout steps = layout(view, std::nullopt, kNow, {800, 400, 1, 0}, {});
    const MapTrack& fork = (*steps.tracks)[1];
    EXPECT_FLOAT_EQ(fork.first_x, 56 + 2 * steps.step_width);
    EXPECT_EQ(fork.parent, (Cell{0, 1}));

    // Scrolled so that the frames are in view, and the lane is not clamped.
    const HistoryMapLayout timed = layout(view, TimeScale::Hour, kNow, {800, 400, 1, 10'300}, {});
    const MapTrack& trunk_track = (*timed.tracks)[0];
    const MapTrack& timed_fork = (*timed.tracks)[1];
    EXPECT_NEAR(timed_fork.first_x, trunk_track.frames[1].x + 16, 0.01);
    // The whole path moves, so its frames keep their distances.
    EXPECT_NEAR(timed_fork.last_x - timed_fork.first_x, 9 * 60 * 0.32, 0.01);
    ASSERT_EQ(timed.connectors.size(), 1u);
    const MapConnector& connector = timed.connectors[0];
    EXPECT_EQ(connector.kind, ConnectorKind::Fork);
    EXPECT_FLOAT_EQ(connector.x0, trunk_track.frames[1].x);
    EXPECT_FLOAT_EQ(connector.y0, trunk_track.y);
    EXPECT_FLOAT_EQ(connector.x1, timed.lanes[1].x_start);
    EXPECT_FLOAT_EQ(connector.y1, timed_fork.y);
    EXPECT_NEAR(connector.radius, 16, 0.01);
    EXPECT_NEAR(connector.straight, timed.spacing - 16, 0.01);
    ASSERT_TRUE(timed.lanes[1].label);
    EXPECT_EQ(timed.lanes[1].label->text, "side");
    EXPECT_FLOAT_EQ(timed.lanes[1].label->x, timed.lanes[1].nodes.back().x + 12);
}

TEST(HistoryMapLayout, AForkFromAHiddenStepHangsFree) {
    core::Path merged = make_path(2, 2, "side");
    merged.merged_into = sid(3);
    core::HistoryView view =
        make_view({make_path(1), merged, make_path(3, 1)},
                  {at_minute(1, 1, {}, 1), at_minute(2, 1, 1, 2), at_minute(3, 1, 2, 3),
                   at_minute(4, 2, 2, 4), at_minute(5, 3, 1, 5)},
                  1, 3);
    view.hidden_steps = {sid(2)};
    const HistoryMapLayout laid = layout(view, std::nullopt, kNow, {800, 400, 1, 0}, {});
    // Map order: the trunk, path 3 (forked at step 1), path 2 (at step 2).
    ASSERT_EQ(laid.tracks->size(), 3u);
    EXPECT_EQ(frame_steps((*laid.tracks)[0]), (std::vector<uint64_t>{1, 3}));
    EXPECT_FALSE((*laid.tracks)[2].parent);
    // Path 3's fork is shown and sits next to the trunk; path 2 is stacked on top, and gets
    // neither its fork nor its merge connector.
    EXPECT_EQ((*laid.tracks)[1].row, 1u);
    EXPECT_EQ((*laid.tracks)[2].row, 2u);
    ASSERT_EQ(laid.connectors.size(), 1u);
    EXPECT_FLOAT_EQ(laid.connectors[0].y1, (*laid.tracks)[1].y);
    EXPECT_FALSE(laid.start);
    ASSERT_TRUE(laid.origin_mark);
    EXPECT_EQ(*laid.origin_mark, (Point{laid.lanes[0].x_start - 30, laid.lanes[0].y}));
    // A merged lane's label stands over its middle.
    ASSERT_TRUE(laid.lanes[2].label);
    EXPECT_TRUE(laid.lanes[2].label->merged);
    EXPECT_FLOAT_EQ(laid.lanes[2].label->x, (laid.lanes[2].x_start + laid.lanes[2].x_end) / 2);
}

TEST(HistoryMapLayout, AShownMergeGetsAConnectorToItsTarget) {
    core::Path merged = make_path(2, 1, "side");
    merged.merged_into = sid(3);
    const core::HistoryView view =
        make_view({make_path(1), merged},
                  {at_minute(1, 1, {}, 1), at_minute(2, 2, 1, 2), at_minute(3, 1, 1, 3)}, 1, 3);
    const HistoryMapLayout laid = layout(view, std::nullopt, kNow, {800, 400, 1, 0}, {});
    ASSERT_EQ(laid.connectors.size(), 2u);
    const MapConnector& merge = laid.connectors[1];
    EXPECT_EQ(merge.kind, ConnectorKind::Merge);
    EXPECT_FLOAT_EQ(merge.x0, laid.lanes[1].x_end);
    EXPECT_FLOAT_EQ(merge.y0, laid.lanes[1].y);
    EXPECT_FLOAT_EQ(merge.x1, (*laid.tracks)[0].frames[1].x);
    EXPECT_FLOAT_EQ(merge.y1, laid.lanes[0].y);
    EXPECT_EQ(merge.flag, 0);
}

TEST(HistoryMapLayout, FramesFarOutsideTheViewGetNoNode) {
    // Two frames 120 px apart, the first at 56 − scroll.
    const struct {
        float scroll;
        size_t nodes;
        uint64_t culled;
    } cases[] = {
        {356, 2, 0},
        {356.5f, 1, 1},
        // The second frame at 1100 − 1100 px: W + 300.
        {-924, 2, 0},
        {-924.5f, 1, 1},
    };
    for (const auto& c : cases) {
        const HistoryMapLayout laid =
            layout(trunk(2), std::nullopt, kNow, {800, 400, 1, c.scroll}, {});
        EXPECT_EQ(laid.lanes[0].nodes.size(), c.nodes) << c.scroll;
        EXPECT_EQ(laid.culled, c.culled) << c.scroll;
        EXPECT_GE(laid.lanes[0].x_start, 0);
        EXPECT_LE(laid.lanes[0].x_end, 800);
        EXPECT_GE(laid.lanes[0].x_end, laid.lanes[0].x_start);
    }
}

TEST(HistoryMapLayout, TheTimeAxisStartsOnTheFirstShownDay) {
    const core::HistoryView view = trunk(3);
    const HistoryMapLayout laid = layout(view, TimeScale::Day, kNow, {800, 400, 1, 0}, {});
    // Origin at midnight, left margin 56 + 400; 09:01 is 9 h 1 min in.
    EXPECT_FLOAT_EQ(laid.tracks->front().first_x, 456 + (9 + 1 / 60.0f) * 96);
    ASSERT_TRUE(laid.now_x);
    EXPECT_FLOAT_EQ(*laid.now_x, 456 + 12 * 96);
    // The axis ends at the next midnight after now.
    EXPECT_FLOAT_EQ(laid.content_width, 456 + 24 * 96 + 472);
    EXPECT_EQ(laid.step_width, 0);
    EXPECT_FALSE(laid.ticks.empty());
}

TEST(HistoryMapLayout, SeveralRootPathsLieOnTracksOfTheirOwn) {
    // Paths 1 and 2 both began from nothing; path 3 forks from path 2.
    const core::HistoryView view =
        make_view({make_path(1), make_path(2), make_path(3, 4)},
                  {at_minute(1, 1, {}, 1), at_minute(2, 1, 1, 2), at_minute(4, 2, {}, 4),
                   at_minute(5, 2, 4, 5), at_minute(6, 3, 4, 6)},
                  1, 2);
    for (const std::optional<TimeScale> scale : {std::optional<TimeScale>(), {TimeScale::Hour}}) {
        const HistoryMapLayout laid = layout(view, scale, kNow, {800, 400, 1, 0}, {});
        ASSERT_EQ(laid.tracks->size(), 3u);
        std::vector<uint32_t> rows;
        for (const MapTrack& track : *laid.tracks)
            rows.push_back(track.row);
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, (std::vector<uint32_t>{0, 1, 2}));
        EXPECT_EQ((*laid.tracks)[0].row, 0u);
        // The start dot belongs to the first trunk alone.
        ASSERT_TRUE(laid.start);
        EXPECT_FLOAT_EQ(laid.start->y, (*laid.tracks)[0].y);
    }
}

TEST(HistoryMapLayout, MomentsAtTheEndsOfTimeStillLayOut) {
    // A damaged file can stamp steps with any moment; none of them may break the layout.
    const int64_t most = std::numeric_limits<int64_t>::max();
    const int64_t least = std::numeric_limits<int64_t>::min();
    const core::HistoryView view = make_view(
        {make_path(1), make_path(2, 1)},
        {make_step({1, 1, {}, Moment{least, 0}}), make_step({2, 1, 1, Moment{most, 999'999'999}}),
         make_step({3, 1, 2, Moment{0, 4'000'000'000}}),
         make_step({4, 2, 1, Moment{least + 1, 0}})},
        1, 2);
    for (const std::optional<TimeScale> scale : {std::optional<TimeScale>(),
                                                 {TimeScale::Hour},
                                                 {TimeScale::Day},
                                                 {TimeScale::Week},
                                                 {TimeScale::Month},
                                                 {TimeScale::Year}}) {
        for (const float scroll : {0.0f, -1e30f, 1e30f}) {
            const PaneLayout laid =
                layout_for_pane(view, scale, kNow, {800, 400, 1, scroll}, {}, FollowMode::Fit);
            EXPECT_EQ(laid.layout.tracks->size(), 2u);
            EXPECT_LE(laid.layout.ticks.size(), 2000u);
        }
    }
    EXPECT_EQ(hour_start(Moment{least, 5}), (Moment{least, 5}));
    EXPECT_EQ(month_start(Moment{most, 0}), (Moment{most, 0}));
}

TEST(HistoryMapLayoutForPane, FollowsTheMarkerOrFitsTheMap) {
    const Viewport view_port{800, 400, 1, 0};
    const core::HistoryView three = trunk(3);
    // No scale: frames at 56, 176, 296; the map is narrower than the view.
    const struct {
        FollowMode follow;
        std::optional<TimeScale> scale;
        std::optional<float> scroll;
    } cases[] = {
        {FollowMode::None, std::nullopt, std::nullopt},
        // The middle of the frames and the start dot (38 to 296) to the middle of the view.
        {FollowMode::Fit, std::nullopt, (38 + 296) / 2.0f - 400},
        // The marker (the current frame at 296) to the middle, unclamped.
        {FollowMode::Marker, std::nullopt, 296 - 400.0f},
    };
    for (const auto& c : cases) {
        const PaneLayout laid = layout_for_pane(three, c.scale, kNow, view_port, {}, c.follow);
        EXPECT_EQ(laid.scroll, c.scroll) << static_cast<int>(c.follow);
        if (c.scroll) {
            EXPECT_FLOAT_EQ(laid.layout.marker->x, 296 - *c.scroll);
        }
    }
    // With a scale the content is always wider than the view: fit follows the marker, and the
    // scroll stays within the content.
    const PaneLayout timed =
        layout_for_pane(three, TimeScale::Day, kNow, view_port, {}, FollowMode::Fit);
    ASSERT_TRUE(timed.scroll);
    EXPECT_FLOAT_EQ(timed.layout.marker->x, 400);
    const PaneLayout clamped =
        layout_for_pane(three, TimeScale::Day, kNow, {800, 400, 1, 5000}, {}, FollowMode::Marker);
    EXPECT_LE(*clamped.scroll, clamped.layout.content_width - 800);
    EXPECT_EQ(follow_mode_of(0), FollowMode::None);
    EXPECT_EQ(follow_mode_of(1), FollowMode::Marker);
    EXPECT_EQ(follow_mode_of(7), FollowMode::Fit);
}

TEST(HistoryMapLayoutForPane, ATinyMoveKeepsTheFirstLayoutAndStillReportsTheScroll) {
    const core::HistoryView three = trunk(3);
    // The marker at 296 − (−104) … the view's middle is 400: a scroll of −104 is 0 px away.
    const PaneLayout settled = layout_for_pane(three, std::nullopt, kNow, {800, 400, 1, -104.005f},
                                               {}, FollowMode::Marker);
    ASSERT_TRUE(settled.scroll);
    EXPECT_NEAR(*settled.scroll, -104, 1e-4);
    // Laid out at the old scroll, not again at the new one.
    EXPECT_FLOAT_EQ(settled.layout.marker->x, 296 + 104.005f);
    const PaneLayout moved =
        layout_for_pane(three, std::nullopt, kNow, {800, 400, 1, -104.5f}, {}, FollowMode::Marker);
    EXPECT_FLOAT_EQ(moved.layout.marker->x, 400);
}

}  // namespace
}  // namespace penloft::shared::history_map
