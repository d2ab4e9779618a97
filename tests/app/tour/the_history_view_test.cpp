// What the history-view walk prints from a map it read: the head, who the window belongs to,
// the pane's room, the checkpoints' names and the marker's label; and which checkpoint the menu
// walk right-clicks.
#include "penloft/app/tour/steps/the_history_view.h"

#include <gtest/gtest.h>

#include "penloft/app/tour/steps/the_menu_on_the_map.h"

namespace PENLOFT_FILE_LOCAL {

namespace map = penloft::shared::history_map;
using penloft::app::history_pane::DrawnGraph;
using penloft::app::history_pane::DrawnMarker;
using penloft::app::history_pane::MarkerPill;
namespace walk = penloft::app::tour::the_history_view;

// Apps stands for a checkpoint without a name and Named for one called "kept"; None leaves the
// frame without a checkpoint.
enum class Mark { None, Apps, Named };

// The head flag is independent of the mark, so a head can be a plain step, an app's checkpoint or
// a named one.
map::MapFrame frame_at(float x, Mark mark = Mark::None, bool head = false) {
    map::MapFrame frame;
    frame.x = x;
    frame.current = head;
    if (mark != Mark::None)
        frame.checkpoint = map::FrameCheckpoint{
            .id = {}, .name = mark == Mark::Named ? std::optional<std::string>("kept") : std::nullopt};
    return frame;
}

// Wraps the frames in the form the probes read: each inner list becomes one track, and a cell is a
// track index followed by a frame index. The width of 400 sets the right edge that the menu test
// measures against. The marker's own x and y stay at 0, so only its cell can tell where it is.
DrawnGraph graph_of(std::vector<std::vector<map::MapFrame>> tracks,
                    std::optional<map::Cell> marker = std::nullopt) {
    std::vector<map::MapTrack> built;
    for (auto& frames : tracks) {
        map::MapTrack track;
        track.frames = std::move(frames);
        built.push_back(std::move(track));
    }
    DrawnGraph graph;
    graph.drawn = true;
    graph.bounds.size.width = 400;
    graph.shared_tracks = std::make_shared<const std::vector<map::MapTrack>>(std::move(built));
    if (marker) graph.marker = DrawnMarker{.cell = *marker, .x = 0, .y = 0};
    return graph;
}

// Two probes share these graphs. The window counts as the writer's when it was moved by hand or
// when a marker sits anywhere but on the head; a missing marker alone, as in the first case, does
// not make it so.
TEST(TheHistoryViewProbes, TellTheHeadAndWhoTheWindowFollows) {
    struct Case {
        const char* name;
        DrawnGraph graph;
        bool moved;
        const char* head;
        bool writers;
    };
    // Positions print as whole numbers, so the head at 20.4 reads as 20. Cell {2, 5} points
    // outside the single track of one frame, and must read as elsewhere rather than be looked up.
    const Case cases[] = {
        {"no head in the track model", graph_of({{frame_at(10), frame_at(20, Mark::Apps)}}), false,
         "the map has no head", false},
        {"the marker on the head",
         graph_of({{frame_at(10), frame_at(20.4f, Mark::Named, true)}}, map::Cell{0, 1}), false,
         "the head is the checkpoint \"kept\" at 20 · the marker is on it", false},
        {"no marker, scrolled by hand", graph_of({{frame_at(10, Mark::None, true)}}), true,
         "the head is a step the writer took at 10 · the marker is nowhere", true},
        {"the marker on a past frame",
         graph_of({{frame_at(10), frame_at(30, Mark::Apps, true)}}, map::Cell{0, 0}), false,
         "the head is a checkpoint the app made at 30 · the marker is elsewhere", true},
        {"the marker on a cell the layout no longer holds",
         graph_of({{frame_at(30, Mark::None, true)}}, map::Cell{2, 5}), false,
         "the head is a step the writer took at 30 · the marker is elsewhere", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(walk::head_text(c.graph), c.head) << c.name;
        EXPECT_EQ(walk::window_is_writers(c.moved, c.graph), c.writers) << c.name;
    }
}

// One path takes 72 and the count is raised to at least one, so zero paths and one path both give
// 72 + 40 + 84 + 39 = 235. The flag swaps the 40 for 76, so three paths with it set need 216 + 76
// + 84 + 39 = 415.
TEST(TheHistoryViewProbes, CountAtLeastOnePathsRoomInThePane) {
    EXPECT_EQ(walk::pane_fits(0, false), 72 + 40 + 84 + 39);
    EXPECT_EQ(walk::pane_fits(1, false), walk::pane_fits(0, false));
    EXPECT_EQ(walk::pane_fits(3, true), 3 * 72 + 76 + 84 + 39);
}

// A name is quoted with its inner quotes escaped. Without a name, the automatic flag decides
// between the app's own and one left without a message, and an empty list gives empty text.
TEST(TheHistoryViewProbes, NameCheckpointsAndTheMarkersLabel) {
    penloft::core::Step named;
    named.checkpoint = penloft::core::Checkpoint{};
    named.checkpoint->name = "a \"warm\" voice";
    penloft::core::Step own;
    own.checkpoint = penloft::core::Checkpoint{};
    own.checkpoint->automatic = true;
    penloft::core::Step unnamed;
    unnamed.checkpoint = penloft::core::Checkpoint{};
    EXPECT_EQ(walk::names_of({}), "");
    EXPECT_EQ(walk::names_of({named, own, unnamed}),
              "\"a \\\"warm\\\" voice\", (the app's own), (no message)");

    // The position is printed without decimals, 12.4 as 12, while the width keeps its half.
    EXPECT_EQ(walk::marker_label(std::nullopt), "no label");
    EXPECT_EQ(walk::marker_label(MarkerPill{.line1 = "the close",
                                            .line2 = "Wed 16 Dec",
                                            .x = 12.4f,
                                            .y = 86,
                                            .width = 122.5f,
                                            .height = 34,
                                            .above = false}),
              "\"the close\" / \"Wed 16 Dec\" 122.5x34 at 12,86 under it");
}

// Tracks are searched in order, and frames in order within a track. A frame qualifies when it has
// a named checkpoint, is not the head and lies strictly between the graph's edges, here 0 and 400.
TEST(TheMenuOnTheMap, RightClicksTheFirstPastNamedCheckpointInsideTheGraph) {
    struct Case {
        const char* name;
        DrawnGraph graph;
        std::optional<map::Cell> taken;
    };
    // In the third case the first track offers an unnamed checkpoint at 50 and the head at 90, so
    // the search moves on to the second track and returns cell {1, 0}.
    const Case cases[] = {
        {"on the graph's left edge, then inside it",
         graph_of({{frame_at(0, Mark::Named), frame_at(50, Mark::Named)}}), map::Cell{0, 1}},
        {"on its right edge", graph_of({{frame_at(400, Mark::Named)}}), std::nullopt},
        {"the head and an app's checkpoint are never taken",
         graph_of({{frame_at(50, Mark::Apps), frame_at(90, Mark::Named, true)},
                   {frame_at(120, Mark::Named)}}),
         map::Cell{1, 0}},
        {"nothing named", graph_of({{frame_at(50), frame_at(60, Mark::Apps)}}), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(penloft::app::tour::the_menu_on_the_map::past_named_checkpoint(c.graph), c.taken)
            << c.name;
}

}  // namespace PENLOFT_FILE_LOCAL
