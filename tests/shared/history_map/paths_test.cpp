#include "penloft/shared/history_map/paths.h"

#include <gtest/gtest.h>

#include "map_support.h"

namespace penloft::shared::history_map {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

Moment second(int64_t n) {
    return Moment{n, 0};
}

core::Step at_second(uint64_t n, uint64_t path, std::optional<uint64_t> parent) {
    return make_step({n, path, parent, second(static_cast<int64_t>(n))});
}

std::vector<uint64_t> path_numbers(const std::vector<MapPath>& paths) {
    std::vector<uint64_t> found;
    for (const MapPath& path : paths)
        found.push_back(path.id.lo);
    return found;
}

std::vector<uint64_t> step_numbers(const MapPath& path) {
    std::vector<uint64_t> found;
    for (const core::Step* step : path.steps)
        found.push_back(step->id.lo);
    return found;
}

TEST(HistoryMapPaths, AHistoryWithoutStepsHasNoPaths) {
    const core::HistoryView view = make_view({make_path(1), make_path(2, 5)}, {}, 1);
    EXPECT_TRUE(paths(view).empty());
    EXPECT_EQ(path_count(view), 0u);
}

TEST(HistoryMapPaths, StepsFollowTheirParentLinks) {
    // Stored as C, A, B: A starts the path, B follows A, C follows B. D's parent is on another
    // path, so it starts a tree of its own after A's; E and F point at each other.
    const core::HistoryView view =
        make_view({make_path(1), make_path(2, 9)},
                  {at_second(3, 1, 2), at_second(1, 1, {}), at_second(2, 1, 1), at_second(4, 1, 9),
                   at_second(5, 1, 6), at_second(6, 1, 5), at_second(9, 2, {})},
                  1);
    const std::vector<MapPath> found = paths(view);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(step_numbers(found[0]), (std::vector<uint64_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(found[0].main);
    EXPECT_FALSE(found[1].main);
}

TEST(HistoryMapPaths, ForksAreVisitedDepthFirstByWhereAndWhenTheyBegan) {
    // Root 1 holds steps 1, 2, 3. Paths 4 and 3 fork from step 2 (visited by id: 3 before 4),
    // path 2 from step 1, path 5 from path 4's step 40. Path 6 forks from a step nobody holds
    // and path 7 holds nothing: 6 follows the walk, 7 is left out.
    const core::HistoryView view = make_view(
        {make_path(1), make_path(4, 2), make_path(3, 2), make_path(2, 1), make_path(5, 40),
         make_path(6, 99), make_path(7, 3)},
        {at_second(1, 1, {}), at_second(2, 1, 1), at_second(3, 1, 2), at_second(40, 4, 2),
         at_second(30, 3, 2), at_second(20, 2, 1), at_second(50, 5, 40), at_second(60, 6, 99)},
        1);
    const std::vector<MapPath> found = paths(view);
    EXPECT_EQ(path_numbers(found), (std::vector<uint64_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(path_count(view), found.size());
    for (uint32_t i = 0; i < found.size(); ++i)
        EXPECT_EQ(found[i].row, i);
}

TEST(HistoryMapPaths, TheCurrentPathIsListedWithoutSteps) {
    const core::HistoryView view =
        make_view({make_path(1), make_path(2, 1), make_path(3, 1)}, {at_second(1, 1, {})}, 3);
    EXPECT_EQ(path_numbers(paths(view)), (std::vector<uint64_t>{1, 3}));
    // The root path is taken even without steps.
    const core::HistoryView rootless =
        make_view({make_path(1), make_path(2, 1)}, {at_second(5, 2, {})}, 2);
    EXPECT_EQ(path_numbers(paths(rootless)), (std::vector<uint64_t>{1, 2}));
}

TEST(HistoryMapPaths, CopiesNamesAndLinks) {
    core::Path side = make_path(2, 1, "side");
    side.merged_into = sid(3);
    const core::HistoryView view = make_view(
        {make_path(1), side}, {at_second(1, 1, {}), at_second(3, 1, 1), at_second(2, 2, 1)}, 1);
    const std::vector<MapPath> found = paths(view);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[1].name, "side");
    EXPECT_EQ(found[1].forked_from, sid(1));
    EXPECT_EQ(found[1].merged_into, sid(3));
    EXPECT_EQ(found[0].name, std::nullopt);
}

TEST(HistoryMapTrackRows, ForksSitDirectlyAboveTheirParentsLaterOnesNearer) {
    // R holds 1 and 2; A forks at 1 (position 10), B at 2 (position 20), C from A's step 3.
    const core::HistoryView view =
        make_view({make_path(1), make_path(2, 1), make_path(3, 2), make_path(4, 3)},
                  {at_second(1, 1, {}), at_second(2, 1, 1), at_second(3, 2, 1), at_second(4, 3, 2),
                   at_second(5, 4, 3)},
                  1);
    const std::vector<MapPath> found = paths(view);
    ASSERT_EQ(path_numbers(found), (std::vector<uint64_t>{1, 2, 4, 3}));
    const StepPositions positions = {{sid(1), 10}, {sid(2), 20}, {sid(3), 11}};
    // R 0, B (path 3) 1, A (path 2) 2, C (path 4) 3 right after A.
    EXPECT_EQ(track_rows(found, positions), (std::vector<uint32_t>{0, 2, 3, 1}));
}

TEST(HistoryMapTrackRows, EqualForkPositionsPutTheLaterFirstStepFirst) {
    const core::HistoryView view =
        make_view({make_path(1), make_path(2, 1), make_path(3, 1)},
                  {at_second(1, 1, {}), at_second(7, 2, 1), at_second(8, 3, 1)}, 1);
    const std::vector<MapPath> found = paths(view);
    ASSERT_EQ(path_numbers(found), (std::vector<uint64_t>{1, 2, 3}));
    // Path 3 began later and is placed first, so path 2 ends nearer to the parent.
    EXPECT_EQ(track_rows(found, {{sid(1), 5}}), (std::vector<uint32_t>{0, 1, 2}));
    // Negative zero sorts before positive zero: the fork at +0 is placed later, nearer.
    const core::HistoryView split = make_view(
        {make_path(1), make_path(2, 1), make_path(3, 2)},
        {at_second(1, 1, {}), at_second(2, 1, 1), at_second(7, 2, 1), at_second(8, 3, 2)}, 1);
    EXPECT_EQ(track_rows(paths(split), {{sid(1), -0.0f}, {sid(2), 0.0f}}),
              (std::vector<uint32_t>{0, 2, 1}));
}

TEST(HistoryMapTrackRows, ForksTheMapDoesNotShowAreStackedOnTop) {
    // Neither fork step has a position: both go on top, the later first step first.
    const core::HistoryView view =
        make_view({make_path(1), make_path(2, 1), make_path(3, 1)},
                  {at_second(1, 1, {}), at_second(7, 2, 1), at_second(8, 3, 1)}, 1);
    const std::vector<MapPath> found = paths(view);
    EXPECT_EQ(track_rows(found, {}), (std::vector<uint32_t>{0, 2, 1}));
}

TEST(HistoryMapTrackRows, EveryPathThatBeganFromNothingGetsARowOfItsOwn) {
    // Three trunks, 1, 2 and 4, which would all take row 0; path 3 forks from 1, path 5 from 2.
    const core::HistoryView view =
        make_view({make_path(1), make_path(2), make_path(3, 1), make_path(4), make_path(5, 2)},
                  {at_second(1, 1, {}), at_second(2, 2, {}), at_second(3, 3, 1),
                   at_second(4, 4, {}), at_second(5, 5, 2)},
                  1);
    const std::vector<MapPath> found = paths(view);
    ASSERT_EQ(path_numbers(found), (std::vector<uint64_t>{1, 3, 2, 4, 5}));
    // Rows from the bottom: 1, its fork 3, 2, its fork 5, 4.
    EXPECT_EQ(track_rows(found, {{sid(1), 0}, {sid(2), 0}}),
              (std::vector<uint32_t>{0, 1, 2, 4, 3}));
}

}  // namespace
}  // namespace penloft::shared::history_map
