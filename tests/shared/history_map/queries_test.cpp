#include "penloft/shared/history_map/queries.h"

#include <cmath>

#include <gtest/gtest.h>

#include "map_support.h"

namespace penloft::shared::history_map {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

struct FrameSpec {
    uint64_t step;
    float x;
    std::optional<std::string> checkpoint = std::nullopt;
    bool marked = false;
    bool recorded = true;
    bool current = false;
};

MapFrame frame(FrameSpec spec) {
    MapFrame made;
    if (spec.marked || spec.checkpoint)
        made.checkpoint = FrameCheckpoint{sid(spec.step), spec.checkpoint};
    made.step = sid(spec.step);
    made.version = vorn::Frontiers(vorn::ID{1, static_cast<int32_t>(spec.step)});
    made.at = Moment{static_cast<int64_t>(spec.step) * 60, 0};
    made.x = spec.x;
    made.recorded = spec.recorded;
    made.current = spec.current;
    return made;
}

MapTrack track(uint64_t path, uint32_t row, float y, std::vector<MapFrame> frames,
               std::optional<Cell> parent = std::nullopt) {
    MapTrack made;
    made.path = pid(path);
    made.parent = parent;
    made.frames = std::move(frames);
    made.row = row;
    made.y = y;
    if (!made.frames.empty()) {
        made.first_x = made.frames.front().x;
        made.last_x = made.frames.back().x;
    }
    made.main = row == 0;
    return made;
}

// The trunk on y 100 with frames at 50 and 100; a fork from its second frame on y 64, frames at
// 150 and 200.
std::vector<MapTrack> trunk_and_fork() {
    return {track(1, 0, 100, {frame({1, 50}), frame({2, 100})}),
            track(2, 1, 64, {frame({3, 150}), frame({4, 200})}, Cell{0, 1})};
}

TEST(HistoryMapNodeAt, FindsTheNearestFrameOnTheNearestTrackWithinTheBand) {
    const std::vector<MapTrack> tracks = trunk_and_fork();
    const float nan = std::nanf("");
    const struct {
        Point point;
        std::optional<Cell> cell;
    } cases[] = {
        {{50, 100}, Cell{0, 0}},
        {{50, 118}, Cell{0, 0}},
        {{50, 118.5f}, std::nullopt},
        // Within 18 px of the ends.
        {{32, 100}, Cell{0, 0}},
        {{31.5f, 100}, std::nullopt},
        {{118, 100}, Cell{0, 1}},
        {{218, 64}, Cell{1, 1}},
        {{218.5f, 64}, std::nullopt},
        // Left of the fork's first frame but right of the frame it forked from.
        {{90, 64}, Cell{1, 0}},
        {{81, 64}, std::nullopt},
        // As near to both: the earlier track wins; a nearer later one wins.
        {{110, 82}, Cell{0, 1}},
        {{110, 80}, Cell{1, 0}},
        // Equally near two frames: the earlier one.
        {{75, 100}, Cell{0, 0}},
        {{nan, 100}, std::nullopt},
        {{50, nan}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(node_at(tracks, c.point), c.cell) << c.point.x << ", " << c.point.y;
}

TEST(HistoryMapNodeAt, ATrackWithoutFramesAnswersNothing) {
    const std::vector<MapTrack> tracks = {track(1, 0, 300, {}), track(2, 1, 310, {frame({1, 0})})};
    EXPECT_EQ(node_at(tracks, {0, 302}), std::nullopt);
    EXPECT_EQ(node_at(tracks, {0, 309}), (Cell{1, 0}));
    EXPECT_EQ(node_at({}, {0, 0}), std::nullopt);
}

TEST(HistoryMapMarkerToTrack, MovesToTheNearestRowAboveOrBelow) {
    // Rows 0 to 3 listed out of order; row 2 covers only x 400 to 500.
    const std::vector<MapTrack> tracks = {
        track(1, 0, 300, {frame({1, 50}), frame({2, 150})}),
        track(3, 2, 156, {frame({5, 400}), frame({6, 500})}),
        track(2, 1, 228, {frame({3, 60}), frame({4, 140})}, Cell{0, 0}),
        track(4, 3, 84, {frame({7, 100}), frame({8, 130})}, Cell{2, 0}),
    };
    const struct {
        Cell from;
        MarkerDirection direction;
        std::optional<Cell> to;
    } cases[] = {
        {{0, 1}, MarkerDirection::Up, Cell{2, 1}},
        // Row 2 does not cover x 140: row 3, the nearest that does, takes the marker.
        {{2, 1}, MarkerDirection::Up, Cell{3, 1}},
        {{3, 0}, MarkerDirection::Up, std::nullopt},
        {{1, 0}, MarkerDirection::Down, Cell{2, 1}},
        {{0, 0}, MarkerDirection::Down, std::nullopt},
        // Row 2 does not cover x 100 either; on row 1 frames at 60 and 140 are as near.
        {{3, 0}, MarkerDirection::Down, Cell{2, 0}},
        {{4, 0}, MarkerDirection::Up, std::nullopt},
        {{0, 9}, MarkerDirection::Up, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(marker_to_track(tracks, c.from, c.direction), c.to)
            << c.from.track << "/" << c.from.frame
            << (c.direction == MarkerDirection::Up ? " up" : " down");

    // No track above covers the marker: it still goes to the nearest row above.
    const std::vector<MapTrack> apart = {track(1, 0, 300, {frame({1, 50})}),
                                         track(3, 2, 156, {frame({5, 900})}),
                                         track(2, 1, 228, {frame({3, 600}), frame({4, 700})})};
    EXPECT_EQ(marker_to_track(apart, {0, 0}, MarkerDirection::Up), (Cell{2, 0}));
}

TEST(HistoryMapLastCheckpoint, CountsTheStepsSinceTheLatestCheckpoint) {
    const std::vector<MapTrack> tracks = {
        track(1, 0, 300, {frame({1, 0}), frame({2, 10, "Draft"}), frame({3, 20}), frame({4, 30})}),
        track(2, 1, 228, {frame({5, 40}), frame({6, 50})}, Cell{0, 1}),
        track(3, 2, 156, {frame({7, 60, std::nullopt, false, false, true})}, Cell{0, 1}),
        track(4, 3, 84, {frame({8, 70})}, Cell{0, 0}),
        track(5, 4, 12, {frame({9, 80})}, Cell{1, 1}),
        track(6, 5, 0, {frame({10, 90})}, Cell{9, 0}),
        track(7, 6, 0, {frame({11, 95, std::nullopt, true})}),
    };
    const struct {
        Cell cell;
        std::optional<uint64_t> checkpoint;
        uint64_t steps;
    } cases[] = {
        {{0, 1}, 2, 0},
        {{0, 3}, 2, 2},
        // The first frame of a fork from the checkpoint frame is one step on.
        {{1, 0}, 2, 1},
        {{1, 1}, 2, 2},
        // The working frame of an empty path forked there is not a step of its own.
        {{2, 0}, 2, 0},
        {{6, 0}, 11, 0},
    };
    for (const auto& c : cases) {
        const std::optional<SinceCheckpoint> since = last_checkpoint(tracks, c.cell);
        ASSERT_TRUE(since) << c.cell.track;
        EXPECT_EQ(since->checkpoint, sid(*c.checkpoint)) << c.cell.track;
        EXPECT_EQ(since->steps, c.steps) << c.cell.track << "/" << c.cell.frame;
        EXPECT_EQ(since->at, (Moment{static_cast<int64_t>(*c.checkpoint) * 60, 0}));
    }
    EXPECT_EQ(std::get<std::string>(last_checkpoint(tracks, {1, 0})->name), "Draft");
    EXPECT_TRUE(
        std::holds_alternative<SinceCheckpoint::Unnamed>(last_checkpoint(tracks, {6, 0})->name));
    // Before any checkpoint, and from a fork of a fork (only one parent is searched), the
    // history's start, at the frame's own moment.
    for (const Cell cell : {Cell{0, 0}, Cell{3, 0}, Cell{4, 0}}) {
        const std::optional<SinceCheckpoint> start = last_checkpoint(tracks, cell);
        ASSERT_TRUE(start);
        EXPECT_TRUE(std::holds_alternative<SinceCheckpoint::HistoryStart>(start->name));
        EXPECT_EQ(start->at, tracks[cell.track].frames[cell.frame].at);
    }
    // A parent that names no track, and cells outside the map, answer nothing.
    EXPECT_EQ(last_checkpoint(tracks, {5, 0}), std::nullopt);
    EXPECT_EQ(last_checkpoint(tracks, {0, 4}), std::nullopt);
    EXPECT_EQ(last_checkpoint(tracks, {7, 0}), std::nullopt);
}

TEST(HistoryMapLastCheckpoint, LabelsTellWhenAndHowFarOn) {
    const Moment now = utc(2026, 1, 6, 9);
    const struct {
        SinceCheckpoint::Name name;
        uint64_t steps;
        const char* label;
    } cases[] = {
        {std::string("Chapter two"), 3, "yesterday 18:02 \u00b7 Chapter two \u00b7 3 steps on"},
        {SinceCheckpoint::Unnamed{}, 0, "yesterday 18:02"},
        {SinceCheckpoint::Unnamed{}, 1, "yesterday 18:02 \u00b7 1 step on"},
        {std::string("Draft"), 0, "yesterday 18:02 \u00b7 Draft"},
        {SinceCheckpoint::HistoryStart{}, 5, "the first draft"},
    };
    for (const auto& c : cases) {
        const SinceCheckpoint since{sid(1), c.name, c.steps, utc(2026, 1, 5, 18, 2)};
        EXPECT_EQ(since.label(now), c.label);
    }
}

TEST(HistoryMapFrameStep, TellsWhatAFrameStandsFor) {
    std::vector<MapTrack> tracks = {
        track(
            1, 0, 300,
            {frame({1, 0, "One"}), frame({2, 10}), frame({3, 20, std::nullopt, true, true, true})}),
        track(2, 1, 228, {frame({4, 40}), frame({5, 50})}, Cell{0, 1}),
    };
    tracks[1].name = "side";
    const std::optional<FrameStep> side = frame_step(tracks, {1, 1});
    ASSERT_TRUE(side);
    EXPECT_EQ(side->previous_checkpoint, std::nullopt);
    EXPECT_EQ(side->path, pid(2));
    EXPECT_EQ(side->track_name, "side");
    EXPECT_EQ(side->step, sid(5));
    EXPECT_FLOAT_EQ(side->x, 50);
    EXPECT_FLOAT_EQ(side->y, 228);
    EXPECT_FALSE(side->main);
    ASSERT_TRUE(side->since);
    EXPECT_EQ(side->since->steps, 3u);

    const std::optional<FrameStep> last = frame_step(tracks, {0, 2});
    ASSERT_TRUE(last);
    EXPECT_EQ(last->previous_checkpoint, sid(1));
    EXPECT_EQ(last->path, std::nullopt);
    EXPECT_EQ(last->checkpoint, (FrameCheckpoint{sid(3), std::nullopt}));
    EXPECT_TRUE(last->current);
    EXPECT_EQ(frame_step(tracks, {2, 0}), std::nullopt);
}

TEST(HistoryMapFrameStep, ContinuesFromTheFrameOrTheDocument) {
    const std::vector<MapTrack> tracks = {track(
        1, 0, 300,
        {frame({1, 0, "One"}), frame({2, 10}), frame({3, 20, std::nullopt, true, true, true})})};
    const vorn::Frontiers edited(vorn::ID{1, 99});
    const vorn::Frontiers unmoved(vorn::ID{1, 3});
    // Not current: the frame's version and the checkpoint before it.
    EXPECT_EQ(frame_step(tracks, {0, 1})->continue_point(edited),
              ContinuePoint(ContinueFrom{vorn::Frontiers(vorn::ID{1, 2}), sid(1)}));
    // The current checkpoint frame: already there until the document moves on.
    const FrameStep current = *frame_step(tracks, {0, 2});
    EXPECT_EQ(current.continue_point(unmoved), ContinuePoint(AlreadyAtCheckpoint{}));
    EXPECT_EQ(current.continue_point(edited), ContinuePoint(ContinueFrom{edited, sid(3)}));
    // The current frame without a checkpoint continues from the document as it is.
    std::vector<MapTrack> unmarked = tracks;
    unmarked[0].frames[2].checkpoint.reset();
    EXPECT_EQ(frame_step(unmarked, {0, 2})->continue_point(edited),
              ContinuePoint(ContinueFrom{edited, std::nullopt}));
}

}  // namespace
}  // namespace penloft::shared::history_map
