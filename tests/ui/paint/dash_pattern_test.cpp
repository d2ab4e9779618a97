/*
 * Checks how a path's vertices become polylines to stroke, with and without a dash pattern.
 * Vertices carry a flag that starts a new subpath; the walk follows each subpath, switching
 * between dash and gap as lengths run out. Most cases use short axis-aligned lines with
 * whole-number lengths, so the expected points can be compared exactly.
 */
#include "ui/paint/dash_pattern.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace ui {
namespace PENLOFT_FILE_LOCAL {

using Vertices = std::vector<PathPrimitive::Vertex>;

// Each polyline as its first and last point, which is all a straight dash has.
std::vector<std::pair<Point, Point>> ends(const std::vector<Polyline>& lines) {
    std::vector<std::pair<Point, Point>> result;
    // Needs at least one point in each polyline, since front() and back() on an empty one are
    // undefined.
    for (const auto& line : lines)
        result.emplace_back(line.front(), line.back());
    return result;
}

const Vertices kTenLong{{{0, 0}, true}, {{10, 0}, false}};

TEST(StrokePolylines, WithoutDashesGivesOnePolylinePerSubpath) {
    const Vertices vertices{{{0, 0}, true}, {{5, 0}, false}, {{5, 5}, false},
                            {{9, 9}, true}, {{20, 0}, true}, {{30, 0}, false}};
    const auto lines = stroke_polylines(vertices, {});
    // Stops here on a wrong count, because the lines below index the result.
    ASSERT_EQ(lines.size(), 2u) << "a lone move-to draws nothing";
    EXPECT_EQ(lines[0], (Polyline{{0, 0}, {5, 0}, {5, 5}}));
    EXPECT_EQ(lines[1], (Polyline{{20, 0}, {30, 0}}));
}

TEST(StrokePolylines, APathWithoutALeadingMoveToStartsAtItsFirstPoint) {
    const Vertices vertices{{{1, 1}, false}, {{4, 1}, false}};
    EXPECT_EQ(stroke_polylines(vertices, {}), (std::vector<Polyline>{{{1, 1}, {4, 1}}}));
}

TEST(StrokePolylines, DashesAlternateOnAndOffAlongTheLine) {
    // The pattern repeats every 3 units, so dashes start at 0, 3, 6 and 9, and the last ends
    // exactly with the line.
    const float dash[] = {1, 2};
    const auto dashes = ends(stroke_polylines(kTenLong, dash));
    const std::vector<std::pair<Point, Point>> expected{
        {{0, 0}, {1, 0}}, {{3, 0}, {4, 0}}, {{6, 0}, {7, 0}}, {{9, 0}, {10, 0}}};
    EXPECT_EQ(dashes, expected);
}

TEST(StrokePolylines, ADashTurnsCornersWithoutLosingLength) {
    const Vertices corner{{{0, 0}, true}, {{3, 0}, false}, {{3, 3}, false}};
    const float dash[] = {4, 1};
    const auto dashes = stroke_polylines(corner, dash);
    ASSERT_EQ(dashes.size(), 2u);
    // The dash of 4 spends 3 units reaching the corner and 1 beyond it, and keeps the corner as a
    // point. The gap runs to (3, 2), and the next dash is cut short by the end of the path.
    EXPECT_EQ(dashes[0], (Polyline{{0, 0}, {3, 0}, {3, 1}}));
    EXPECT_EQ(dashes[1], (Polyline{{3, 2}, {3, 3}}));
}

TEST(StrokePolylines, ThePatternStartsAfreshAtEachMoveTo) {
    const Vertices two{{{0, 0}, true}, {{2, 0}, false}, {{0, 5}, true}, {{2, 5}, false}};
    // The first line ends one unit into the gap. Carried over, the remaining two units of gap
    // would swallow the whole second line.
    const float dash[] = {1, 3};
    const auto dashes = ends(stroke_polylines(two, dash));
    const std::vector<std::pair<Point, Point>> expected{{{0, 0}, {1, 0}}, {{0, 5}, {1, 5}}};
    EXPECT_EQ(dashes, expected);
}

TEST(StrokePolylines, AnOddPatternIsReadTwiceSoOnAndOffSwap) {
    // One entry doubles to 2 on, 2 off.
    const float dash[] = {2};
    const auto dashes = ends(stroke_polylines(kTenLong, dash));
    const std::vector<std::pair<Point, Point>> expected{
        {{0, 0}, {2, 0}}, {{4, 0}, {6, 0}}, {{8, 0}, {10, 0}}};
    EXPECT_EQ(dashes, expected);
}

TEST(StrokePolylines, PatternsThatCannotBeWalkedStrokeSolid) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // The sum alone cannot tell which patterns are usable: -1 and 2 add up to a positive 1. The
    // last pair is positive and finite, but would cut ten units into about five million dashes.
    const std::vector<std::vector<float>> patterns{{0, 0},        {-1, 2},        {nan, 1},
                                                   {infinity, 1}, {1, -infinity}, {1e-6f, 1e-6f}};
    for (const auto& pattern : patterns) {
        EXPECT_EQ(stroke_polylines(kTenLong, pattern), (std::vector<Polyline>{{{0, 0}, {10, 0}}}))
            << pattern[0] << ", " << pattern[1];
    }
}

TEST(StrokePolylines, ZeroLengthSegmentsNeitherStopNorSplitTheWalk) {
    // The repeated point makes a segment of length zero, where dividing by the length would give
    // NaN. The first dash must use 2 units before it and 1 after.
    const Vertices stutter{{{0, 0}, true}, {{2, 0}, false}, {{2, 0}, false}, {{6, 0}, false}};
    const float dash[] = {3, 1};
    const auto dashes = ends(stroke_polylines(stutter, dash));
    const std::vector<std::pair<Point, Point>> expected{{{0, 0}, {3, 0}}, {{4, 0}, {6, 0}}};
    EXPECT_EQ(dashes, expected);
}

}  // namespace
}  // namespace ui
