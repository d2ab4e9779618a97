/*
 * Drives a history pane by direct calls, keys, clicks and wheel events, then reads back its
 * marker, zoom, scroll, requests and drawn graph. Fit and Centre leave a request on a view that a
 * later frame serves, so tests draw between asking for one and checking positions. A cell is a
 * track and a frame, both counted from 0: {0, 4} is step 5 on the main path and {1, 1} is step 7
 * on "Ending B". Events the pane sends are gathered by the fixture, which also hands band commands
 * back to the pane.
 */
#include "penloft/app/history_pane/history_pane.h"

#include <gtest/gtest.h>

#include "history_fixture.h"
#include "penloft/app/history_pane/graph_record.h"

namespace penloft::app::history_pane::testing {
namespace PENLOFT_FILE_LOCAL {

size_t count(const DrawnGraph& graph, StrokeKind kind) {
    return strokes_of_kind(graph.strokes, kind).size();
}

// Starts each test with the three paths pushed and drawn. Tests that need a pane without a history
// or without a painted frame use the base fixture instead.
class ThreePathsTest : public HistoryPaneTest {
protected:
    ThreePathsTest() {
        push(three_paths());
        show();
    }
};

TEST_F(ThreePathsTest, TheDrawnGraphShowsTracksRingsStrokesAndNames) {
    const DrawnGraph graph = pane().map_snapshot();
    // Built with the light appearance from the current theme's colours, so the colours expected
    // below follow the theme.
    const GraphLook look = GraphLook::make(false, ui::theme(app()).colors.foreground,
                                           ui::theme(app()).colors.background);
    ASSERT_TRUE(graph.drawn);
    ASSERT_EQ(graph.tracks.size(), 3U);
    EXPECT_TRUE(graph.tracks[0].main);
    EXPECT_EQ(graph.tracks[0].path, pid(1));
    // One line per path, a curve from each fork, the bar where the history starts; the Overview
    // has no axis and no now line.
    EXPECT_EQ(count(graph, StrokeKind::Track), 3U);
    // Two of the three paths are forks, one from step 2 and one from step 3.
    EXPECT_EQ(count(graph, StrokeKind::Curve), 2U);
    EXPECT_EQ(count(graph, StrokeKind::PositionBar), 1U);
    EXPECT_EQ(count(graph, StrokeKind::Rule), 0U);
    EXPECT_EQ(count(graph, StrokeKind::NowLine), 0U);
    EXPECT_EQ(count(graph, StrokeKind::LeadBar), 0U);
    for (const GraphStroke* curve : strokes_of_kind(graph.strokes, StrokeKind::Curve)) {
        EXPECT_TRUE(curve->bent);
        EXPECT_EQ(curve->colour, look.path_colour.opacity(0.7F));
    }
    // Track 0 is the main path, so its line is in ink while the curves above use the path colour.
    EXPECT_EQ(strokes_of_kind(graph.strokes, StrokeKind::Track)[0]->colour,
              look.ink.opacity(look.strengths.main_path));

    // Rings: "Draft" and the unnamed checkpoint on the main path, "Turn" on "Ending B", and the
    // present (step 5), the only one filled. Steps are dots.
    ASSERT_EQ(graph.rings.size(), 4U);
    size_t filled = 0;
    for (const DrawnRing& ring : graph.rings) {
        // The flag adds 0 or 1, so the sum is the number of filled rings.
        filled += ring.filled;
        EXPECT_EQ(ring.colour, ring.path == pid(1) ? look.ink : look.path_colour);
    }
    EXPECT_EQ(filled, 1U);
    // Ten steps less the four that have rings.
    EXPECT_EQ(graph.dots.size(), 6U);

    // The only text is the named path's; the present has no name, so the Overview shows no pill.
    ASSERT_EQ(graph.texts.size(), 1U);
    EXPECT_EQ(graph.texts[0].text, "Ending B");
    EXPECT_EQ(graph.texts[0].size, 12);
    EXPECT_EQ(graph.texts[0].colour, look.path_colour);
    EXPECT_FALSE(graph.marker_pill);
    ASSERT_TRUE(graph.marker && graph.marker_ring);
    // No marker was placed here, so the drawn one stands on the present.
    EXPECT_EQ(graph.marker->cell, (map::Cell{0, 4}));
    EXPECT_EQ(graph.marker_ring->x, graph.marker->x);
}

TEST_F(ThreePathsTest, TheTimelineDrawsItsAxisAndTheMarkersPill) {
    with_pane([](HistoryPane& p, auto& cx) { p.set_layout(PaneLayout::Timeline, cx); });
    // On "Turn", so that the pill has a name over its time.
    with_pane([](HistoryPane& p, auto& cx) { p.place_marker({1, 1}, cx); });
    show();
    const DrawnGraph graph = pane().map_snapshot();
    EXPECT_GT(count(graph, StrokeKind::Rule), 0U);
    ASSERT_TRUE(graph.marker_pill);
    EXPECT_EQ(graph.marker_pill->line1, "Turn");
    // The fixture uses the step's number as its minute, so step 7 falls at 09:07.
    EXPECT_EQ(graph.marker_pill->line2, "Mon 5 Jan, 09:07");
    EXPECT_EQ(graph.marker_pill->height, 34);
    EXPECT_EQ(graph.marker_pill->width, 120);
}

TEST_F(ThreePathsTest, MarkerKeysMoveAlongAndAcrossTheTracks) {
    // The keys are bound actions, so the pane needs the keyboard before the first press.
    focus_pane();
    struct Case {
        const char* keys;
        map::Cell expected;
        uint64_t step;
    };
    // From the present (step 5): one back; to the checkpoint before ("Draft"); up to "Ending B",
    // the nearest track above whose extent covers the marker; on along it; down to the unnamed
    // path, which lies between it and the main path.
    const Case cases[] = {
        {"left", {0, 3}, 4}, {"ctrl-left", {0, 1}, 2}, {"up", {1, 0}, 6},
        {"right", {1, 1}, 7}, {"down", {2, 0}, 9},
    };
    // The cases form one walk: each key starts from the cell the case before it reached, so their
    // order matters.
    for (const Case& c : cases) {
        press(c.keys);
        show();
        EXPECT_EQ(pane().marker(), c.expected) << c.keys;
        ASSERT_FALSE(placed_.empty()) << c.keys;
        EXPECT_EQ(placed_.back().step, sid(c.step)) << c.keys;
        // None of the five cells is step 5, the present.
        EXPECT_FALSE(placed_.back().current) << c.keys;
    }
    EXPECT_EQ(placed_.size(), std::size(cases));
}

TEST_F(ThreePathsTest, MarkerKeysStopAtTheEndsOfATrack) {
    with_pane([](HistoryPane& p, auto& cx) { p.place_marker({0, 0}, cx); });
    show();
    // Drops whatever the placing above sent, so that the empty list below speaks for the three
    // moves alone.
    placed_.clear();
    with_pane([](HistoryPane& p, auto& cx) {
        // Step 1 has no step and no checkpoint before it, and the main path has no track below it.
        // A move with nowhere to go leaves the marker and sends no event.
        p.marker_back(cx);
        p.marker_checkpoint_back(cx);
        p.marker_down(cx);
    });
    EXPECT_EQ(pane().marker(), (map::Cell{0, 0}));
    EXPECT_TRUE(placed_.empty());
}

TEST_F(HistoryPaneTest, MarkerKeysDoNothingBeforeTheFirstPaint) {
    push(three_paths());
    // The history is there but no frame has been drawn, and the move places no marker.
    with_pane([](HistoryPane& p, auto& cx) { p.marker_back(cx); });
    EXPECT_FALSE(pane().marker());
    EXPECT_TRUE(placed_.empty());
}

TEST_F(HistoryPaneTest, ZoomStaysWithinAQuarterAndEight) {
    size_t notified = 0;
    auto watch = app().observe(pane_, [&](const auto&, ui::App&) { ++notified; });
    // A step multiplies the zoom by 1.25. Nine steps from 1 give about 7.45, and the tenth would
    // give 9.31, so it is held at 8.
    for (int i = 0; i < 10; ++i)
        with_pane([](HistoryPane& p, auto& cx) { p.run_band_command(BandCommand::ZoomIn, cx); });
    EXPECT_EQ(pane().zoom(), 8.0F);
    // Counts from here on only the step taken at the upper bound, which must not cause a redraw.
    notified = 0;
    with_pane([](HistoryPane& p, auto& cx) { p.run_band_command(BandCommand::ZoomIn, cx); });
    EXPECT_EQ(pane().zoom(), 8.0F);
    EXPECT_EQ(notified, 0U) << "a step the bounds swallow changes nothing";

    // Fit puts the zoom back to 1, so the seven steps out start from there and reach the lower
    // bound.
    with_pane([](HistoryPane& p, auto& cx) { p.run_band_command(BandCommand::Fit, cx); });
    for (int i = 0; i < 7; ++i)
        with_pane([](HistoryPane& p, auto& cx) { p.run_band_command(BandCommand::ZoomOut, cx); });
    EXPECT_EQ(pane().zoom(), 0.25F);
    with_pane([](HistoryPane& p, auto& cx) { p.pinch_zoom(-0.5F, 0, cx); });
    EXPECT_EQ(pane().zoom(), 0.25F);
}

TEST_F(ThreePathsTest, ZoomingInKeepsTheMiddleOfTheView) {
    ASSERT_EQ(pane().map_snapshot().bounds.size.width, 400);
    with_pane([&](HistoryPane& p, auto& cx) {
        // The content follows the pointer, so the scroll falls by as much as the pointer moves
        // right. From scroll s, a move from 0 to s - 100 gives s - (s - 100) = 100.
        p.start_pan(0, cx);
        p.pan_to(p.scroll(0) - 100, 0, 400, cx);
        p.end_pan(cx);
    });
    ASSERT_EQ(pane().scroll(0), 100);
    click_text("+");
    EXPECT_EQ(commands_, std::vector{BandCommand::ZoomIn});
    EXPECT_FLOAT_EQ(pane().zoom(), 1.25F);
    // The view is 400 wide, so its middle lies at 100 + 200 = 300 in the content. At 1.25 that
    // point is at 375, and 375 - 200 leaves a scroll of 175.
    EXPECT_FLOAT_EQ(pane().scroll(0), 175);
}

TEST_F(ThreePathsTest, AWheelInTheOverviewZoomsAboutThePointer) {
    const ui::Bounds bounds = pane().map_snapshot().bounds;
    const ui::Point at{bounds.left() + 100, bounds.top() + 40};
    const float scroll = pane().scroll(0);
    // Moving 200 pixels doubles the zoom, and the 100 pixels back further down halve it to 1
    // again.
    send(ui::Wheel{.position = at, .delta = {.in_pixels = true, .x = 0, .y = 200}, .modifiers = {}});
    EXPECT_FLOAT_EQ(pane().zoom(), 2);
    // The pointer is 100 from the left edge, over content at scroll + 100. Doubling moves that
    // content to twice the distance, and taking the 100 off again keeps it under the pointer.
    EXPECT_FLOAT_EQ(pane().scroll(0), 2 * (scroll + 100) - 100);
    EXPECT_TRUE(pane().moved());
    send(ui::Wheel{.position = at, .delta = {.in_pixels = true, .x = 0, .y = -100}, .modifiers = {}});
    EXPECT_FLOAT_EQ(pane().zoom(), 1);
}

TEST_F(ThreePathsTest, FitKeepsReturnToNowUntilNow) {
    EXPECT_FALSE(pane().shows_return_to_now());
    // Zooming counts as moving the view by hand, and that is what brings up the button.
    click_text("+");
    EXPECT_TRUE(pane().shows_return_to_now());
    ASSERT_TRUE(text_at("Return to now"));
    click_text("Fit");
    EXPECT_EQ(pane().zoom(), 1.0F);
    show();
    EXPECT_TRUE(pane().shows_return_to_now()) << "Fit leaves the view moved by hand";
    click_text("Return to now");
    show();
    EXPECT_FALSE(pane().moved());
    EXPECT_FALSE(pane().shows_return_to_now());
    EXPECT_FALSE(text_at("Return to now"));
}

TEST_F(ThreePathsTest, CentreBringsTheMarkerToTheMiddle) {
    with_pane([](HistoryPane& p, auto& cx) {
        p.start_pan(0, cx);
        // Dragging 150 to the right lowers the scroll by 150 and carries the marker away from the
        // middle.
        p.pan_to(150, 0, 400, cx);
        p.end_pan(cx);
    });
    show();
    // Makes sure the marker starts well off the middle at 200. Otherwise the check after Centre
    // could pass without any move.
    ASSERT_GT(std::abs(pane().map_snapshot().marker->x - 200), 100);
    with_pane([](HistoryPane& p, auto& cx) { p.run_band_command(BandCommand::Centre, cx); });
    // The command only records the request. The scroll changes when a frame is drawn, and the
    // request is gone afterwards.
    EXPECT_EQ(pane().request(0), ViewRequest::Centre);
    show();
    EXPECT_NEAR(pane().map_snapshot().marker->x, 200, 0.02);
    EXPECT_EQ(pane().request(0), ViewRequest::None);
}

TEST_F(HistoryPaneTest, ANewPaneFitsEveryViewAndFollowsThePresent) {
    EXPECT_EQ(pane().timeline_scale(app()), 0U);
    EXPECT_EQ(pane().zoom(), 1.0F);
    // Each view keeps its own request. Index 0 is the Overview and the others belong to the
    // Timeline, such as 3 for Week.
    for (size_t view = 0; view < 6; ++view)
        EXPECT_EQ(pane().request(view), ViewRequest::Fit);
    EXPECT_EQ(pane().selected_scale(app()), map::TimeScale::Day);
    EXPECT_FALSE(pane().marker());
    show();
    EXPECT_TRUE(pane().map_snapshot().drawn);
    EXPECT_FALSE(pane().shows_return_to_now());
    // Now without a history places nothing but clears the moved flag and asks to centre.
    with_pane([](HistoryPane& p, auto& cx) { p.run_band_command(BandCommand::Now, cx); });
    EXPECT_FALSE(pane().marker());
    EXPECT_EQ(pane().request(0), ViewRequest::Centre);
}

TEST_F(ThreePathsTest, APushDropsAMarkerOnThePresentAndKeepsOneOnThePast) {
    with_pane([](HistoryPane& p, auto& cx) {
        p.place_marker({0, 4}, cx);
        // Settling at the present scroll leaves the view with no request, so the Fit found after
        // the push comes from the push.
        p.settle_view(p.scroll(0), cx);
    });
    show();
    push(three_paths());
    // With its marker dropped, the pane follows whatever step the new history has as its present.
    EXPECT_FALSE(pane().marker());
    EXPECT_EQ(pane().request(0), ViewRequest::Fit);
    show();
    with_pane([](HistoryPane& p, auto& cx) { p.place_marker({1, 1}, cx); });
    show();
    push(three_paths());
    EXPECT_EQ(pane().marker(), (map::Cell{1, 1}));
    EXPECT_EQ(pane().request(0), ViewRequest::None) << "a past marker keeps the view";
}

TEST_F(ThreePathsTest, TheLayoutToggleSwitchesViewsEachWithItsOwnScroll) {
    // The scale is chosen while the Overview is shown, and the Timeline opens on it later.
    with_pane([](HistoryPane& p, auto& cx) { p.select_time_scale(map::TimeScale::Week, cx); });
    const float overview = pane().scroll(0);
    click_text("Timeline");
    EXPECT_EQ(pane().layout(), PaneLayout::Timeline);
    EXPECT_EQ(pane().timeline_scale(app()), 3U);
    show();
    EXPECT_EQ(pane().request(3), ViewRequest::None) << "the first frame fits the view";
    click_text("Timeline");
    EXPECT_EQ(pane().layout(), PaneLayout::Timeline) << "the item already on changes nothing";
    click_text("Overview");
    EXPECT_EQ(pane().timeline_scale(app()), 0U);
    // Visiting the Timeline, where the first frame fitted another view, must leave the Overview's
    // scroll as it was.
    EXPECT_EQ(pane().scroll(0), overview);
}

TEST_F(HistoryPaneTest, ScrollingIsBoundedOnlyInTheTimeline) {
    struct Case {
        PaneLayout layout;
        float travel;
        float expected;
    };
    // Content 1000 wide in a view of 400: the Timeline keeps 0 to 600.
    const Case cases[] = {
        {PaneLayout::Overview, -50, -50},   {PaneLayout::Overview, 900, 900},
        {PaneLayout::Timeline, -50, 0},     {PaneLayout::Timeline, 900, 600},
        {PaneLayout::Timeline, 250, 250},
    };
    for (const Case& c : cases) {
        with_pane([&](HistoryPane& p, auto& cx) {
            p.set_layout(c.layout, cx);
            const size_t view = p.timeline_scale(app());
            p.start_pan(0, cx);
            // Both gestures aim at a scroll equal to the travel. The pan takes scroll - travel off
            // the scroll, and the wheel below adds travel - scroll to it. A Timeline pan aiming at
            // 900 is held at 600, and the wheel's further 300 leaves it there.
            p.pan_to(p.scroll(view) - c.travel, 1000, 400, cx);
            EXPECT_EQ(p.scroll(view), c.expected) << "pan " << c.travel;
            p.end_pan(cx);
            p.on_wheel({.amount = -p.scroll(view) + c.travel, .content_width = 1000,
                        .bounds_width = 400},
                       cx);
            EXPECT_EQ(p.scroll(view), c.expected) << "wheel " << c.travel;
        });
    }
}

TEST_F(HistoryPaneTest, ControlWheelStepsTheTimeScale) {
    with_pane([](HistoryPane& p, auto& cx) {
        p.set_layout(PaneLayout::Timeline, cx);
        p.select_time_scale(map::TimeScale::Month, cx);
    });
    // Sends a wheel event that steps the scale, as the wheel does with Control held, with its
    // distance in pixels or in lines.
    auto wheel = [&](float delta_y, bool in_lines) {
        with_pane([&](HistoryPane& p, auto& cx) {
            p.on_wheel({.scale_step = true, .in_lines = in_lines, .delta_y = delta_y}, cx);
        });
    };
    // One step takes 60 pixels. These 150 go from Month over Week to Day and leave 30, which the
    // next 30 complete to reach Hour.
    wheel(150, false);
    EXPECT_EQ(pane().selected_scale(app()), map::TimeScale::Day) << "two finer steps";
    EXPECT_EQ(pane().request(2), ViewRequest::Fit);
    wheel(30, false);
    EXPECT_EQ(pane().selected_scale(app()), map::TimeScale::Hour) << "30 were left over";
    // Hour is the finest scale, so a long turn stays there.
    wheel(500, false);
    EXPECT_EQ(pane().selected_scale(app()), map::TimeScale::Hour);
    wheel(-0.5F, true);
    EXPECT_EQ(pane().selected_scale(app()), map::TimeScale::Day) << "one step a line event";
}

TEST_F(HistoryPaneTest, SpaceArmsPanningUntilTheKeyboardLeaves) {
    with_pane([](HistoryPane& p, auto& cx) {
        // Another key must not arm panning. Space does, and the pan started after it gives the
        // loss of focus something to end.
        p.grab_on("a", cx);
        EXPECT_FALSE(p.grab());
        p.grab_on("space", cx);
        p.start_pan(10, cx);
    });
    focus_pane();
    EXPECT_TRUE(pane().grab());
    // Losing the keyboard must end both the armed state and the pan under way, since the release
    // of the space key may never reach the pane. The frames drawn next let the pane take in the
    // change.
    window().focus().blur();
    show();
    show();
    EXPECT_FALSE(pane().grab());
    EXPECT_FALSE(pane().pan_from());
}

TEST_F(ThreePathsTest, TheWindowAndTheScriptedRunSteerThePane) {
    with_pane([](HistoryPane& p, auto& cx) { p.place_marker({1, 1}, cx); });
    with_pane([](HistoryPane& p, auto& cx) { p.clear_marker(cx); });
    EXPECT_FALSE(pane().marker());

    // Clears the view's request first, so that the Fit below comes from focus_and_follow.
    with_pane([](HistoryPane& p, auto& cx) { p.settle_view(0, cx); });
    with_pane([&](HistoryPane& p, auto& cx) { p.focus_and_follow(true, window(), cx); });
    EXPECT_EQ(pane().request(0), ViewRequest::Fit);
    EXPECT_TRUE(pane().focus_handle().is_focused(window().focus()));

    // Choosing a scale fits that scale's view again.
    with_pane([](HistoryPane& p, auto& cx) {
        p.set_layout(PaneLayout::Timeline, cx);
        p.select_time_scale(map::TimeScale::Week, cx);
        // Week is settled at 12 and then left for Day, so coming back through choose_time_scale
        // has an already placed view to fit again.
        p.settle_view(12, cx);
        p.select_time_scale(map::TimeScale::Day, cx);
        p.choose_time_scale(map::TimeScale::Week, cx);
    });
    EXPECT_EQ(pane().selected_scale(app()).value(), map::TimeScale::Week);
    EXPECT_EQ(pane().request(pane().timeline_scale(app())), ViewRequest::Fit);

    // Panning back stops at the start in the Timeline, and not in the Overview.
    struct Case {
        PaneLayout layout;
        float from;
        float by;
        float expected;
    };
    // The result is from less by: 30 - 80 is -50, which the Overview keeps and the Timeline raises
    // to 0, while 500 - 80 is 420 in the Timeline.
    const Case cases[] = {{PaneLayout::Overview, 30, 80, -50},
                          {PaneLayout::Timeline, 30, 80, 0},
                          {PaneLayout::Timeline, 500, 80, 420},
                          {PaneLayout::Overview, 500, 1000, -500},
                          {PaneLayout::Timeline, 500, 1000, 0}};
    for (const Case& c : cases) {
        with_pane([&](HistoryPane& p, auto& cx) {
            p.set_layout(c.layout, cx);
            const size_t view = p.timeline_scale(app());
            p.start_pan(0, cx);
            // Brings the scroll to the case's starting value, whatever the case before left in
            // this view.
            p.pan_to(p.scroll(view) - c.from, 1000, 400, cx);
            p.end_pan(cx);
            p.pan_back(c.by, 1000, 400, cx);
            EXPECT_EQ(p.scroll(view), c.expected);
        });
    }
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::history_pane::testing
